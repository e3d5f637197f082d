// The standard filter dialog's list refresh on a shown dialog (offscreen unless a platform is set),
// every third identifier hidden. Medians of repeated runs:
//
// refresh_us: one refresh that rewrites nearly every row. A "<-" click on the first visible row
//   ($001) and a "->" click on it again alternate; each shifts both lists by one row from there on,
//   and does nothing besides the refresh but read one row and flip one bit.
// refresh_unchanged_us: RefreshLists over an unchanged mask (every row compared, none written).
// first_show_us: a new dialog's first showing, which appends all 2048 rows.
// paint_ms: the repaint of the dialog that follows a rewriting refresh.
#include "UFilter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QPushButton>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

double medianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

template <typename Step>
double microseconds(Step&& step)
{
    QElapsedTimer timer;
    timer.start();
    step();
    return static_cast<double>(timer.nsecsElapsed()) / 1000.0;
}

travik::TFilterBlock everyThirdHidden()
{
    travik::TFilterBlock block{};
    for (int id = 0; id < 2048; id += 3)
        block[static_cast<size_t>(id / 8)] |= static_cast<uint8_t>(1u << (id % 8));
    return block;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    travik::TFilterBlock block = everyThirdHidden();
    TFFilter dialog(block);
    dialog.show();
    QApplication::processEvents();
    auto* hidden = dialog.findChild<QListWidget*>(QStringLiteral("LB1"));
    auto* visible = dialog.findChild<QListWidget*>(QStringLiteral("LB2"));
    auto* showButton = dialog.findChild<QPushButton*>(QStringLiteral("Button1"));
    auto* hideButton = dialog.findChild<QPushButton*>(QStringLiteral("Button2"));

    std::vector<double> rewrite;
    std::vector<double> paint;
    for (int run = 0; run < 400; ++run) {
        const bool hide = run % 2 == 0;
        QListWidget* from = hide ? visible : hidden;
        from->setCurrentRow(hide ? 0 : 1);
        if (from->currentItem()->text() != QStringLiteral("$001")) {
            std::fprintf(stderr, "unexpected row %s\n", qUtf8Printable(from->currentItem()->text()));
            return 1;
        }
        rewrite.push_back(microseconds([&] { (hide ? hideButton : showButton)->click(); }));
        paint.push_back(microseconds([] { QApplication::processEvents(); }) / 1000.0);
    }

    std::vector<double> unchanged;
    for (int run = 0; run < 400; ++run)
        unchanged.push_back(microseconds([&] { dialog.RefreshLists(); }));

    std::vector<double> firstShow;
    for (int run = 0; run < 21; ++run) {
        auto fresh = std::make_unique<TFFilter>(block);
        firstShow.push_back(microseconds([&] { fresh->show(); }));
    }

    std::printf("refresh_us: %.0f us\n", medianOf(rewrite));
    std::printf("refresh_unchanged_us: %.0f us\n", medianOf(unchanged));
    std::printf("first_show_us: %.0f us\n", medianOf(firstShow));
    std::printf("paint_ms: %.2f ms\n", medianOf(paint));
    return 0;
}
