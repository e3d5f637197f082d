// The log grid: scroll position across appends, scroll range in rows up to very long models, what a
// row insertion repaints, the header, model resets, the current cell, degenerate models, selecting,
// copying, and what assistive tools read.
#include "frame_log_model.h"
#include "log_grid_copy.h"
#include "log_grid_view.h"

#include <QAbstractTableModel>
#include <QAccessible>
#include <QAction>
#include <QClipboard>
#include <QPaintEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <numeric>
#include <vector>

namespace {

const QVector<int> kWidths{46, 126, 58, 42, 28, 30, 32, 31, 32, 31, 34, 33};
constexpr int kRowHeight = 20;

// A table whose cells are computed, so it can be hundreds of millions of rows long; it records
// which rows the view asked for.
class GridModel : public QAbstractTableModel {
public:
    GridModel(int rows, int columns) : rows_(rows), columns_(columns) {}

    void append(int count)
    {
        beginInsertRows(QModelIndex(), rows_, rows_ + count - 1);
        rows_ += count;
        endInsertRows();
    }
    void reset(int rows)
    {
        beginResetModel();
        rows_ = rows;
        endResetModel();
    }
    void setHeader(int column, const QString& text)
    {
        headers_[column] = text;
        emit headerDataChanged(Qt::Horizontal, column, column);
    }
    void forgetReads()
    {
        reads = 0;
        lowestRead = INT_MAX;
        highestRead = -1;
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : rows_; }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : columns_;
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        ++reads;
        lowestRead = std::min(lowestRead, index.row());
        highestRead = std::max(highestRead, index.row());
        return QString::number(index.row() % 1000);
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
            return headers_.value(section);
        return {};
    }

    mutable int reads = 0;
    mutable int lowestRead = INT_MAX;
    mutable int highestRead = -1;

private:
    int rows_;
    int columns_;
    QMap<int, QString> headers_;
};

// A view the size of the console's grid, shown, with its first paint done.
struct ShownGrid {
    explicit ShownGrid(QAbstractItemModel* model, QSize size = QSize(617, 345))
    {
        view.setColumnWidths(kWidths);
        view.setRowHeight(kRowHeight);
        view.setModel(model);
        view.resize(size);
        view.show();
        if (!QTest::qWaitForWindowExposed(&view))
            qFatal("the grid was not shown");
        QCoreApplication::processEvents();
    }
    QScrollBar* bar() { return view.verticalScrollBar(); }
    // Part of a paint of the whole viewport, as the screen gets it.
    QImage picture(const QRect& area) { return view.viewport()->grab().toImage().copy(area); }

    LogGridView view;
};

// True when the area shows more than one colour: some text or line is drawn in it.
bool showsSomething(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != image.pixel(0, 0))
                return true;
        }
    }
    return false;
}

// The inside of a cell, without its grid lines.
QRect inside(const QRect& cell)
{
    return cell.adjusted(1, 1, -2, -2);
}

} // namespace

class TestLogGridView : public QObject {
    Q_OBJECT

private slots:
    void appendKeepsFirstVisibleRow_data();
    void appendKeepsFirstVisibleRow();
    void appendRepaintsOnlyNewVisibleRows();
    void placeholderRowsToFirstFrames();
    void header();
    void modelReset();
    void keys_data();
    void keys();
    void mouse();
    void horizontalScroll();
    void degenerateModels_data();
    void degenerateModels();
    void selecting_data();
    void selecting();
    void selectionDrawnHighlighted();
    void quietAppendPaintsNothing();
    void copiesSelectedRows();
    void copyStopsAtLimit();
    void accessibleTable();
    void modelColoursPainted();
    void changedRowsRepaintAlone();
    void emptyLogHasNoRows();
    void accessibleCellsLastTheirCall_data();
    void accessibleCellsLastTheirCall();
};

void TestLogGridView::appendKeepsFirstVisibleRow_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("position");

    QTest::newRow("1000 top") << 1000 << QStringLiteral("top");
    QTest::newRow("1000 middle") << 1000 << QStringLiteral("middle");
    QTest::newRow("1000 end") << 1000 << QStringLiteral("end");
    // Past INT_MAX pixels of 20-pixel rows, where pixel-placed rows overflow.
    QTest::newRow("200M middle") << 200'000'000 << QStringLiteral("middle");
    QTest::newRow("200M end") << 200'000'000 << QStringLiteral("end");
    QTest::newRow("near INT_MAX end") << INT_MAX - 4000 << QStringLiteral("end");
}

void TestLogGridView::appendKeepsFirstVisibleRow()
{
    QFETCH(int, rows);
    QFETCH(QString, position);
    GridModel model(rows, 12);
    ShownGrid grid(&model);
    const int visible = grid.view.visibleRowCount();
    QCOMPARE(visible, (grid.view.viewport()->height() - kRowHeight) / kRowHeight);
    QCOMPARE(grid.bar()->maximum(), rows - visible);
    QCOMPARE(grid.bar()->pageStep(), visible);

    const int first = position == QStringLiteral("top")      ? 0
                      : position == QStringLiteral("middle") ? rows / 2
                                                             : grid.bar()->maximum();
    grid.bar()->setValue(first);
    model.append(2000);
    model.append(2000);
    QCoreApplication::processEvents();
    QCOMPARE(grid.view.firstVisibleRow(), first);
    QCOMPARE(grid.bar()->maximum(), rows + 4000 - visible);

    // The last row can be reached and is painted where a row belongs.
    grid.view.scrollToBottom();
    const QModelIndex last = model.index(rows + 4000 - 1, 1);
    const QRect cell = grid.view.visualRect(last);
    QVERIFY(grid.view.viewport()->rect().contains(cell));
    QCOMPARE(grid.view.indexAt(cell.center()), last);
    model.forgetReads();
    QVERIFY(showsSomething(grid.picture(inside(cell))));
    QCOMPARE(model.highestRead, rows + 4000 - 1);
}

void TestLogGridView::appendRepaintsOnlyNewVisibleRows()
{
    // A full grid: rows appended below it are not read at all.
    GridModel full(10'000'000, 12);
    ShownGrid grid(&full);
    full.forgetReads();
    for (int read = 0; read < 3; ++read)
        full.append(2000);
    QCoreApplication::processEvents();
    QCOMPARE(full.reads, 0);

    // A grid with room left: only the new rows are read, once each cell.
    GridModel partial(3, 12);
    grid.view.setModel(&partial);
    QCoreApplication::processEvents();
    partial.forgetReads();
    partial.append(2);
    QCoreApplication::processEvents();
    QCOMPARE(partial.lowestRead, 3);
    QCOMPARE(partial.highestRead, 4);
    QCOMPARE(partial.reads, 2 * 12);
}

void TestLogGridView::placeholderRowsToFirstFrames()
{
    FrameLogModel model;
    ShownGrid grid(&model);
    grid.view.setPlaceholderRows(4);
    QCoreApplication::processEvents();
    QCOMPARE(grid.bar()->maximum(), 0);
    const QColor base = grid.view.palette().color(QPalette::Base);
    const QColor button = grid.view.palette().color(QPalette::Button);
    // A point on the line under row `row` of column 1, and one inside that row's column 0.
    const auto lineUnder = [&](int row) {
        return grid.picture(QRect(grid.view.headerRect(1).center().x(), (row + 2) * kRowHeight - 1, 1, 1)).pixel(0, 0);
    };
    const auto fixedCell = [&](int row) {
        return grid.picture(QRect(5, (row + 1) * kRowHeight + 5, 1, 1)).pixel(0, 0);
    };
    // Four blank rows under the header, painted as rows are, and nothing below them.
    for (int row = 0; row < 4; ++row) {
        QVERIFY2(QColor(lineUnder(row)) != base, qPrintable(QString::number(row)));
        QCOMPARE(QColor(fixedCell(row)), button);
    }
    QCOMPARE(QColor(lineUnder(4)), base);
    QCOMPARE(QColor(fixedCell(4)), base);

    // The first frames take their place, and no blank row stays under them, on screen too.
    struct Painted : QObject {
        QRegion region;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                region += static_cast<QPaintEvent*>(event)->region();
            return false;
        }
    } painted;
    grid.view.viewport()->installEventFilter(&painted);
    std::vector<TCanFrame> frames(3);
    std::memset(frames.data(), 0, frames.size() * sizeof(TCanFrame));
    model.appendFrames(frames.data(), 3);
    QCoreApplication::processEvents();
    QVERIFY(painted.region.contains(QRect(0, 4 * kRowHeight, grid.view.viewport()->width(), kRowHeight)));
    QCOMPARE(grid.view.firstVisibleRow(), 0);
    QCOMPARE(grid.bar()->maximum(), 0);
    const QRect timeCell = grid.view.visualRect(model.index(0, 1));
    QVERIFY(showsSomething(grid.picture(inside(timeCell))));
    QVERIFY(QColor(lineUnder(2)) != base);
    QCOMPARE(QColor(lineUnder(3)), base);
    QCOMPARE(QColor(fixedCell(3)), base);

    std::vector<TCanFrame> more(100, frames.front());
    model.appendFrames(more.data(), 100);
    QCoreApplication::processEvents();
    QCOMPARE(grid.view.firstVisibleRow(), 0);
    QCOMPARE(grid.bar()->maximum(), 103 - grid.view.visibleRowCount());
}

void TestLogGridView::header()
{
    GridModel model(100, 12);
    ShownGrid grid(&model);
    QVector<QImage> blank;
    for (int column = 0; column < 12; ++column) {
        const QRect cell = grid.view.headerRect(column);
        QCOMPARE(cell, QRect(std::accumulate(kWidths.begin(), kWidths.begin() + column, 0), 0, kWidths[column],
                             kRowHeight));
        blank.append(grid.picture(cell));
    }

    // Each column's text appears in its own header cell, at once.
    QVector<QImage> shown;
    for (int column = 0; column < 12; ++column) {
        model.setHeader(column, QStringLiteral("B%1").arg(column));
        QCoreApplication::processEvents();
        shown.append(grid.picture(grid.view.headerRect(column)));
        QVERIFY2(shown[column] != blank[column], qPrintable(QString::number(column)));
    }

    // The header row does not scroll with the rows.
    grid.view.scrollToBottom();
    QCoreApplication::processEvents();
    for (int column = 0; column < 12; ++column)
        QCOMPARE(grid.picture(grid.view.headerRect(column)), shown[column]);
    QVERIFY(!grid.view.indexAt(QPoint(60, kRowHeight / 2)).isValid());
    // Painting the header leaves the rows below it drawable.
    QVERIFY(showsSomething(grid.picture(inside(grid.view.visualRect(model.index(99, 1))))));
}

void TestLogGridView::modelReset()
{
    GridModel model(5000, 12);
    ShownGrid grid(&model);
    grid.bar()->setValue(2500);
    grid.view.setCurrentIndex(model.index(2501, 4));

    model.reset(10);
    QCOMPARE(grid.view.firstVisibleRow(), 0);
    QCOMPARE(grid.bar()->maximum(), 0);
    QVERIFY(!grid.view.currentIndex().isValid());

    model.reset(0);
    QCOMPARE(grid.bar()->maximum(), 0);
    QVERIFY(!grid.view.indexAt(QPoint(60, kRowHeight * 2)).isValid());
    grid.view.viewport()->grab();

    // A destroyed model leaves an empty grid.
    auto gone = std::make_unique<GridModel>(300, 12);
    grid.view.setModel(gone.get());
    QVERIFY(grid.bar()->maximum() > 0);
    gone.reset();
    QCOMPARE(grid.view.model(), nullptr);
    QCOMPARE(grid.bar()->maximum(), 0);
    grid.view.viewport()->grab();
}

void TestLogGridView::keys_data()
{
    QTest::addColumn<int>("row"); // the current cell before the key
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("control");
    QTest::addColumn<int>("expectedRow"); // -1: the first visible row, -2: it plus one page
    QTest::addColumn<int>("expectedColumn");

    QTest::newRow("down") << 50 << 5 << int(Qt::Key_Down) << false << 51 << 5;
    QTest::newRow("up") << 50 << 5 << int(Qt::Key_Up) << false << 49 << 5;
    QTest::newRow("up at the top") << 0 << 5 << int(Qt::Key_Up) << false << 0 << 5;
    QTest::newRow("down at the end") << 999 << 5 << int(Qt::Key_Down) << false << 999 << 5;
    QTest::newRow("left") << 50 << 5 << int(Qt::Key_Left) << false << 50 << 4;
    QTest::newRow("left at column 0") << 50 << 0 << int(Qt::Key_Left) << false << 50 << 0;
    QTest::newRow("right at the last column") << 50 << 11 << int(Qt::Key_Right) << false << 50 << 11;
    QTest::newRow("page down") << 50 << 5 << int(Qt::Key_PageDown) << false << -2 << 5;
    QTest::newRow("page up near the top") << 3 << 5 << int(Qt::Key_PageUp) << false << 0 << 5;
    QTest::newRow("home") << 50 << 5 << int(Qt::Key_Home) << false << 50 << 0;
    QTest::newRow("end") << 50 << 5 << int(Qt::Key_End) << false << 50 << 11;
    QTest::newRow("ctrl home") << 50 << 5 << int(Qt::Key_Home) << true << 0 << 5;
    QTest::newRow("ctrl end") << 50 << 5 << int(Qt::Key_End) << true << 999 << 5;
    QTest::newRow("first key without a current cell") << -1 << -1 << int(Qt::Key_Down) << false << -1 << 0;
}

void TestLogGridView::keys()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(int, key);
    QFETCH(bool, control);
    QFETCH(int, expectedRow);
    QFETCH(int, expectedColumn);

    GridModel model(1000, 12);
    ShownGrid grid(&model);
    grid.bar()->setValue(40);
    grid.view.setCurrentIndex(model.index(row, column));
    if (row >= 0)
        grid.view.scrollTo(model.index(row, column));
    const int page = grid.view.visibleRowCount();
    if (expectedRow == -1)
        expectedRow = grid.view.firstVisibleRow();
    else if (expectedRow == -2)
        expectedRow = row + page;

    QTest::keyClick(&grid.view, Qt::Key(key), control ? Qt::ControlModifier : Qt::NoModifier);
    const QModelIndex current = grid.view.currentIndex();
    QCOMPARE(current.row(), expectedRow);
    QCOMPARE(current.column(), expectedColumn);
    QVERIFY(grid.view.viewport()->rect().contains(grid.view.visualRect(current)));
}

void TestLogGridView::mouse()
{
    GridModel model(10, 12);
    ShownGrid grid(&model);
    const QModelIndex cell = model.index(4, 2);
    QTest::mouseClick(grid.view.viewport(), Qt::LeftButton, Qt::NoModifier, grid.view.visualRect(cell).center());
    QCOMPARE(grid.view.currentIndex(), cell);

    // The header and the space below the last row pick nothing.
    QTest::mouseClick(grid.view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(100, kRowHeight / 2));
    QTest::mouseClick(grid.view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(100, kRowHeight * 12 + 5));
    QCOMPARE(grid.view.currentIndex(), cell);
}

void TestLogGridView::horizontalScroll()
{
    GridModel model(1000, 12);
    ShownGrid grid(&model, QSize(300, 200));
    const int table = std::accumulate(kWidths.begin(), kWidths.end(), 0);
    QScrollBar* bar = grid.view.horizontalScrollBar();
    QCOMPARE(bar->maximum(), table - grid.view.viewport()->width());

    bar->setValue(bar->maximum());
    // Column 0 stays at the left; the last column ends at the right edge.
    QCOMPARE(grid.view.headerRect(0), QRect(0, 0, kWidths[0], kRowHeight));
    QCOMPARE(grid.view.headerRect(11).right(), grid.view.viewport()->width() - 1);
    QCOMPARE(grid.view.indexAt(QPoint(5, kRowHeight + 5)).column(), 0);
    QVERIFY(grid.view.headerRect(1).isEmpty());

    // Moving to column 1 scrolls it back into sight, right of column 0.
    grid.view.setCurrentIndex(model.index(0, 11));
    QTest::keyClick(&grid.view, Qt::Key_Home);
    QTest::keyClick(&grid.view, Qt::Key_Right);
    QCOMPARE(grid.view.currentIndex().column(), 1);
    QCOMPARE(grid.view.headerRect(1).left(), kWidths[0]);
}

void TestLogGridView::degenerateModels_data()
{
    QTest::addColumn<int>("rows"); // -1: no model at all
    QTest::addColumn<int>("columns");

    QTest::newRow("no model") << -1 << 0;
    QTest::newRow("no rows") << 0 << 12;
    QTest::newRow("no columns") << 10 << 0;
    QTest::newRow("nothing") << 0 << 0;
    QTest::newRow("one column") << 30 << 1;
}

void TestLogGridView::degenerateModels()
{
    QFETCH(int, rows);
    QFETCH(int, columns);
    std::unique_ptr<GridModel> model;
    if (rows >= 0)
        model = std::make_unique<GridModel>(rows, columns);
    ShownGrid grid(model.get());

    grid.view.viewport()->grab();
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_End, Qt::Key_PageDown, Qt::Key_Right})
        QTest::keyClick(&grid.view, key);
    QTest::mouseClick(grid.view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(10, kRowHeight + 5));
    const bool cells = rows > 0 && columns > 0;
    QCOMPARE(grid.view.currentIndex().isValid(), cells);
    QCOMPARE(grid.bar()->maximum(), std::max(0, rows - grid.view.visibleRowCount()));
    if (model)
        model->append(3);
    QCoreApplication::processEvents();
    grid.view.viewport()->grab();
}

// Steps: "click N", "shift-click N", "down", "shift-down", "shift-up", "shift-end", "select-all".
void TestLogGridView::selecting_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("first"); // the selected rows then; -1: none
    QTest::addColumn<int>("last");

    QTest::newRow("click") << QStringList{QStringLiteral("click 4")} << 4 << 4;
    QTest::newRow("shift-click below") << QStringList{QStringLiteral("click 4"), QStringLiteral("shift-click 7")} << 4 << 7;
    QTest::newRow("shift-click above, then below the anchor")
        << QStringList{QStringLiteral("click 4"), QStringLiteral("shift-click 1"), QStringLiteral("shift-click 6")} << 4 << 6;
    QTest::newRow("shift-arrows") << QStringList{QStringLiteral("click 4"), QStringLiteral("shift-down"),
                                                 QStringLiteral("shift-down"), QStringLiteral("shift-up")}
                                  << 4 << 5;
    QTest::newRow("shift-up past the anchor") << QStringList{QStringLiteral("click 4"), QStringLiteral("shift-up"),
                                                             QStringLiteral("shift-up")}
                                              << 2 << 4;
    QTest::newRow("arrow alone moves the selection")
        << QStringList{QStringLiteral("click 4"), QStringLiteral("shift-down"), QStringLiteral("down")} << 6 << 6;
    QTest::newRow("shift-ctrl-end") << QStringList{QStringLiteral("click 4"), QStringLiteral("shift-end")} << 4 << 999;
    QTest::newRow("ctrl-a") << QStringList{QStringLiteral("click 4"), QStringLiteral("select-all")} << 0 << 999;
    QTest::newRow("click after ctrl-a") << QStringList{QStringLiteral("select-all"), QStringLiteral("click 2")} << 2 << 2;
}

void TestLogGridView::selecting()
{
    QFETCH(QStringList, steps);
    QFETCH(int, first);
    QFETCH(int, last);
    GridModel model(1000, 12);
    ShownGrid grid(&model);
    grid.view.setFocus();
    const auto rowPoint = [&](int row) { return grid.view.visualRect(model.index(row, 3)).center(); };
    for (const QString& step : steps) {
        const QStringList words = step.split(QLatin1Char(' '));
        if (words[0] == QStringLiteral("click"))
            QTest::mouseClick(grid.view.viewport(), Qt::LeftButton, Qt::NoModifier, rowPoint(words[1].toInt()));
        else if (words[0] == QStringLiteral("shift-click"))
            QTest::mouseClick(grid.view.viewport(), Qt::LeftButton, Qt::ShiftModifier, rowPoint(words[1].toInt()));
        else if (words[0] == QStringLiteral("down"))
            QTest::keyClick(&grid.view, Qt::Key_Down);
        else if (words[0] == QStringLiteral("shift-down"))
            QTest::keyClick(&grid.view, Qt::Key_Down, Qt::ShiftModifier);
        else if (words[0] == QStringLiteral("shift-up"))
            QTest::keyClick(&grid.view, Qt::Key_Up, Qt::ShiftModifier);
        else if (words[0] == QStringLiteral("shift-end"))
            QTest::keyClick(&grid.view, Qt::Key_End, Qt::ShiftModifier | Qt::ControlModifier);
        else if (words[0] == QStringLiteral("select-all"))
            grid.view.selectAllAction()->trigger();
    }
    QCOMPARE(grid.view.selection().first(), first);
    QCOMPARE(grid.view.selection().last(), last);
    QCOMPARE(grid.view.selectAllAction()->shortcut(), QKeySequence(QKeySequence::SelectAll));

    // Appended rows neither join nor move the selection.
    model.append(5);
    QCOMPARE(grid.view.selection().first(), first);
    QCOMPARE(grid.view.selection().last(), last);
}

void TestLogGridView::selectionDrawnHighlighted()
{
    GridModel model(100, 12);
    ShownGrid grid(&model);
    grid.view.setCurrentIndex(model.index(3, 5));
    QCoreApplication::processEvents();
    const QRect selected = inside(grid.view.visualRect(model.index(3, 11)));
    const QRect plain = inside(grid.view.visualRect(model.index(4, 11)));
    const QColor highlight = grid.view.palette().color(QPalette::Highlight);
    // The corner of a cell, away from its text.
    QCOMPARE(QColor(grid.picture(selected).pixel(selected.width() - 1, 0)), highlight);
    QCOMPARE(QColor(grid.picture(plain).pixel(plain.width() - 1, 0)), grid.view.palette().color(QPalette::Base));
}

void TestLogGridView::quietAppendPaintsNothing()
{
    // Rows appended below a full grid change only the scroll range: no cell is read, and the scroll
    // bar is not repainted while its handle stays where it is.
    GridModel model(1'000'000, 12);
    ShownGrid grid(&model);
    struct PaintCount : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            paints += event->type() == QEvent::Paint;
            return false;
        }
    } count;
    grid.bar()->installEventFilter(&count);
    grid.view.installEventFilter(&count);
    model.forgetReads();
    for (int read = 0; read < 5; ++read) {
        model.append(200);
        QCoreApplication::processEvents();
    }
    QCOMPARE(model.reads, 0);
    QCOMPARE(count.paints, 0);
    QCOMPARE(grid.bar()->maximum(), 1'001'000 - grid.view.visibleRowCount());
    // Moving the handle still repaints it.
    grid.bar()->setValue(500'000);
    QCoreApplication::processEvents();
    QVERIFY(count.paints > 0);
}

void TestLogGridView::copiesSelectedRows()
{
    FrameLogModel model;
    const QStringList headers{QStringLiteral("N\u00B0"), QStringLiteral("Time"), QStringLiteral("COB-ID"),
                              QStringLiteral("Nbyte"), QStringLiteral("B1"),   QStringLiteral("B2"),
                              QStringLiteral("B3"),    QStringLiteral("B4"),   QStringLiteral("B5"),
                              QStringLiteral("B6"),    QStringLiteral("B7"),   QStringLiteral("B8")};
    for (int column = 0; column < headers.size(); ++column)
        model.setHeaderText(column, headers[column]);
    TCanFrame frames[3];
    std::memset(frames, 0, sizeof frames);
    frames[1].CobId = 0x1F;
    frames[1].NByte = 2;
    frames[1].Data[0] = 0x0A;
    frames[1].Data[1] = 0xFF;
    frames[1].Time = 123456;
    frames[2].CobId = 0x18FF00A5;
    frames[2].Time = 50;
    model.appendFrames(frames, 3);
    ShownGrid grid(&model);
    grid.view.setFocus();
    QCOMPARE(grid.view.copyAction()->shortcut(), QKeySequence(QKeySequence::Copy));

    QGuiApplication::clipboard()->clear();
    grid.view.setCurrentIndex(model.index(1, 0));
    QTest::keyClick(&grid.view, Qt::Key_Down, Qt::ShiftModifier);
    grid.view.copyAction()->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(),
             QStringLiteral("N\u00B0\tTime\tCOB-ID\tNbyte\tB1\tB2\tB3\tB4\tB5\tB6\tB7\tB8\n"
                            "2\t12.345.6\t01F\t2\t10\t255\t\t\t\t\t\t\n"
                            "3\t0.005.0\t18FF00A5\t0\t\t\t\t\t\t\t\t\n"));

    // Nothing selected: the clipboard keeps what it had.
    grid.view.clearSelection();
    QGuiApplication::clipboard()->setText(QStringLiteral("earlier"));
    grid.view.copyAction()->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("earlier"));
}

void TestLogGridView::copyStopsAtLimit()
{
    GridModel model(LogGridCopy::kRowLimit + 5000, 3);
    ShownGrid grid(&model);
    QSignalSpy limited(&grid.view, &LogGridView::copyLimited);
    grid.view.selectAll();
    grid.view.copySelection();
    QCOMPARE(limited.size(), 1);
    QCOMPARE(limited.first().at(0).toLongLong(), qint64(LogGridCopy::kRowLimit));
    QCOMPARE(limited.first().at(1).toLongLong(), qint64(LogGridCopy::kRowLimit + 5000));
    const QString text = QGuiApplication::clipboard()->text();
    QCOMPARE(text.count(QLatin1Char('\n')), LogGridCopy::kRowLimit + 1);
    QVERIFY(text.endsWith(QStringLiteral("\n999\t999\t999\n")));
}

void TestLogGridView::accessibleTable()
{
    FrameLogModel model;
    model.setHeaderText(0, QStringLiteral("N\u00B0"));
    model.setHeaderText(2, QStringLiteral("COB-ID"));
    ShownGrid grid(&model);
    TCanFrame frame;
    std::memset(&frame, 0, sizeof frame);
    frame.CobId = 0x1F;
    frame.NByte = 2;
    frame.Data[0] = 0x0A;
    frame.Data[1] = 0xFF;
    frame.Time = 123456;
    model.appendFrames(&frame, 1);

    QAccessibleInterface* grid11y = QAccessible::queryAccessibleInterface(&grid.view);
    QVERIFY(grid11y);
    QCOMPARE(grid11y->role(), QAccessible::Table);
    QAccessibleTableInterface* table = grid11y->tableInterface();
    QVERIFY(table);
    QCOMPARE(table->columnCount(), 12);
    QCOMPARE(table->rowCount(), 1);
    QCOMPARE(table->columnDescription(0), QStringLiteral("N\u00B0"));
    QCOMPARE(table->columnDescription(2), QStringLiteral("COB-ID"));

    const QStringList texts{QStringLiteral("1"),  QStringLiteral("12.345.6"), QStringLiteral("01F"),
                            QStringLiteral("2"),  QStringLiteral("10"),       QStringLiteral("255"),
                            QString(),            QString()};
    for (int column = 0; column < texts.size(); ++column) {
        QAccessibleInterface* cell = table->cellAt(0, column);
        QVERIFY(cell);
        QCOMPARE(cell->role(), QAccessible::Cell);
        QCOMPARE(cell->text(QAccessible::Name), texts[column]);
        QCOMPARE(cell->tableCellInterface()->rowIndex(), 0);
        QCOMPARE(cell->tableCellInterface()->columnIndex(), column);
        QCOMPARE(cell->parent(), grid11y);
        // Children are the header row, then the cells row by row.
        QCOMPARE(grid11y->indexOfChild(cell), 12 + column);
        QCOMPARE(grid11y->child(12 + column), cell);
    }
    QAccessibleInterface* idCell = table->cellAt(0, 2);
    const QList<QAccessibleInterface*> headers = idCell->tableCellInterface()->columnHeaderCells();
    QCOMPARE(headers.size(), 1);
    QCOMPARE(headers.first()->role(), QAccessible::ColumnHeader);
    QCOMPARE(headers.first()->text(QAccessible::Name), QStringLiteral("COB-ID"));
    QCOMPARE(grid11y->childAt(idCell->rect().center().x(), idCell->rect().center().y()), idCell);

    // The same interface, and the same cells, after more rows: one per append, none per row.
    std::vector<TCanFrame> more(2000, frame);
    model.appendFrames(more.data(), 2000);
    QCOMPARE(QAccessible::queryAccessibleInterface(&grid.view), grid11y);
    QCOMPARE(table->rowCount(), 2001);
    QCOMPARE(grid11y->childCount(), 2002 * 12);
    QCOMPARE(table->cellAt(0, 2), idCell);
    QCOMPARE(table->cellAt(2000, 0)->text(QAccessible::Name), QStringLiteral("2001"));
    QVERIFY(!table->cellAt(2001, 0));

    // Selection and the current cell.
    grid.view.setFocus();
    grid.view.setCurrentIndex(model.index(5, 2));
    QVERIFY(table->isRowSelected(5));
    QCOMPARE(table->selectedRowCount(), 1);
    QCOMPARE(table->selectedCellCount(), 12);
    QVERIFY(table->cellAt(5, 7)->tableCellInterface()->isSelected());
    QCOMPARE(grid11y->focusChild(), table->cellAt(5, 2));
    QVERIFY(table->selectRow(8));
    QCOMPARE(grid.view.selection().first(), 8);
}

void TestLogGridView::modelColoursPainted()
{
    // A model that colours some cells: row 1's background, row 2's text.
    struct ColouredModel : GridModel {
        using GridModel::GridModel;
        QVariant data(const QModelIndex& index, int role) const override
        {
            if (role == Qt::BackgroundRole && index.row() == 1)
                return QColor(255, 176, 0);
            if (role == Qt::ForegroundRole && index.row() == 2)
                return QColor(Qt::red);
            return GridModel::data(index, role);
        }
    } model(10, 12);
    ShownGrid grid(&model);
    const QRect coloured = inside(grid.view.visualRect(model.index(1, 5)));
    QCOMPARE(QColor(grid.picture(coloured).pixel(coloured.width() - 1, 0)), QColor(255, 176, 0));
    const QImage text = grid.picture(inside(grid.view.visualRect(model.index(2, 5))));
    bool red = false;
    for (int y = 0; y < text.height(); ++y) {
        for (int x = 0; x < text.width(); ++x)
            red = red || QColor(text.pixel(x, y)) == QColor(Qt::red);
    }
    QVERIFY(red);
    // A selected row shows the selection's colours, not the model's.
    grid.view.setCurrentIndex(model.index(1, 5));
    QCoreApplication::processEvents();
    QCOMPARE(QColor(grid.picture(coloured).pixel(coloured.width() - 1, 0)), grid.view.palette().color(QPalette::Highlight));
}

void TestLogGridView::changedRowsRepaintAlone()
{
    // Rows that changed far apart repaint alone, not the rows between them.
    GridModel model(100, 12);
    ShownGrid grid(&model);
    model.forgetReads();
    emit model.dataChanged(model.index(1, 0), model.index(1, 11));
    emit model.dataChanged(model.index(10, 0), model.index(11, 11));
    QCoreApplication::processEvents();
    QCOMPARE(model.lowestRead, 1);
    QCOMPARE(model.highestRead, 11);
    QCOMPARE(model.reads, 3 * 12);
}

void TestLogGridView::emptyLogHasNoRows()
{
    // No frame logged: nothing to select, copy or read, whatever the grid paints under its header.
    FrameLogModel model;
    model.setHeaderText(0, QStringLiteral("N\u00B0"));
    ShownGrid grid(&model);
    grid.view.setFocus();
    QCOMPARE(model.rowCount(), 0);

    QAccessibleInterface* grid11y = QAccessible::queryAccessibleInterface(&grid.view);
    QAccessibleTableInterface* table = grid11y->tableInterface();
    QCOMPARE(table->rowCount(), 0);
    QCOMPARE(table->columnCount(), 12);
    // The header cells alone.
    QCOMPARE(grid11y->childCount(), 12);
    QCOMPARE(grid11y->child(0)->role(), QAccessible::ColumnHeader);
    QVERIFY(!grid11y->child(12));
    QVERIFY(!table->cellAt(0, 0));

    QGuiApplication::clipboard()->setText(QStringLiteral("earlier"));
    grid.view.selectAllAction()->trigger();
    QVERIFY(grid.view.selection().isEmpty());
    QCOMPARE(table->selectedCellCount(), 0);
    grid.view.copyAction()->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("earlier"));

    QTest::keyClick(&grid.view, Qt::Key_Down);
    QTest::mouseClick(grid.view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(60, kRowHeight + 5));
    QVERIFY(!grid.view.currentIndex().isValid());
    QVERIFY(!grid11y->focusChild());
}

// A tool that has read a few thousand cells brings the cell cache to its limit; the cells a call
// hands out must stay valid however many it makes.
void TestLogGridView::accessibleCellsLastTheirCall_data()
{
    QTest::addColumn<QString>("call");
    QTest::newRow("selected cells") << QStringLiteral("selectedCells");
    QTest::newRow("a cell's column header") << QStringLiteral("columnHeaderCells");
}

void TestLogGridView::accessibleCellsLastTheirCall()
{
    QFETCH(QString, call);
    constexpr int columns = 12;
    GridModel model(10'000, columns);
    for (int column = 0; column < columns; ++column)
        model.setHeader(column, QStringLiteral("H%1").arg(column));
    ShownGrid grid(&model);
    QAccessibleInterface* grid11y = QAccessible::queryAccessibleInterface(&grid.view);
    QAccessibleTableInterface* table = grid11y->tableInterface();

    // 4095 cells read, one short of the cache's 4096.
    QList<QAccessible::Id> read;
    for (int index = 0; index < 4095; ++index)
        read << QAccessible::uniqueId(table->cellAt(index / columns, index % columns));

    if (call == QStringLiteral("selectedCells")) {
        grid.view.setCurrentIndex(model.index(5000, 0));
        for (int step = 0; step < 99; ++step)
            QTest::keyClick(&grid.view, Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(table->selectedRowCount(), 100);
        const QList<QAccessibleInterface*> cells = table->selectedCells();
        QVERIFY(!cells.isEmpty());
        for (int i = 0; i < cells.size(); ++i) {
            QAccessibleTableCellInterface* cell = cells[i]->tableCellInterface();
            QCOMPARE(cell->rowIndex(), 5000 + i / columns);
            QCOMPARE(cell->columnIndex(), i % columns);
            QCOMPARE(cells[i]->text(QAccessible::Name), QString::number(5000 % 1000 + i / columns));
        }
    } else {
        QAccessibleInterface* cell = table->cellAt(7000, 3);
        const QList<QAccessibleInterface*> headers = cell->tableCellInterface()->columnHeaderCells();
        QCOMPARE(headers.size(), 1);
        QCOMPARE(headers.first()->text(QAccessible::Name), QStringLiteral("H3"));
        // The cell asked is still there.
        QCOMPARE(cell->text(QAccessible::Name), QStringLiteral("0"));
        QCOMPARE(cell->tableCellInterface()->rowIndex(), 7000);
    }

    // Once the calls are over the cache keeps to its bound: cells read long ago go, and a tool that
    // asks again gets a working cell.
    table->cellAt(9000, 0);
    table->cellAt(9000, 1);
    QCoreApplication::processEvents();
    QVERIFY(!QAccessible::accessibleInterface(read.first()));
    QCOMPARE(table->cellAt(0, 1)->text(QAccessible::Name), QStringLiteral("0"));
    QCOMPARE(table->cellAt(9999, 1)->text(QAccessible::Name), QStringLiteral("999"));
}

QTEST_MAIN(TestLogGridView)
#include "tst_log_grid_view.moc"
