#pragma once

#include "Utest.h"
#include "error_box.h"
#include "fake_adapter.h"
#include "log_grid_view.h"

#include <QAbstractItemModel>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <utility>
#include <vector>

// A main window over a scripted fake library. Error boxes and notices are recorded instead of shown, and the
// waits record their sleeps among the library calls (as "sleep") instead of sleeping, unless a
// test asks for real sleeps.
class WindowFixture {
public:
    struct Box {
        QString caption;
        QString text;
    };

    WindowFixture()
    {
        travik::setErrorBoxSink([this](const QString& caption, const QString& text) {
            boxes.push_back({caption, text});
        });
        travik::setNoticeBoxSink([this](const QString& caption, const QString& text) {
            notices.push_back({caption, text});
        });
        window = std::make_unique<TFTest>(fake);
        window->setSleepFunction([this](int ms) { fake.calls.push_back({"sleep", {ms}}); });
    }
    ~WindowFixture()
    {
        travik::setErrorBoxSink({});
        travik::setNoticeBoxSink({});
    }
    WindowFixture(const WindowFixture&) = delete;
    WindowFixture& operator=(const WindowFixture&) = delete;

    // Sleeps for real, a fraction of what is asked, so timers fall due without slowing the test.
    void sleepForReal(int divisor)
    {
        window->setSleepFunction([this, divisor](int ms) {
            fake.calls.push_back({"sleep", {ms}});
            QTest::qSleep(ms / divisor);
        });
    }

    template <typename T>
    T* find(const char* name) const
    {
        T* child = window->findChild<T*>(QString::fromLatin1(name));
        if (!child)
            qFatal("no %s named %s", T::staticMetaObject.className(), name);
        return child;
    }

    void click(const char* button) const { find<QPushButton>(button)->click(); }
    QString text(const char* label) const { return find<QLabel>(label)->text(); }
    QColor textColour(const char* label) const { return find<QLabel>(label)->palette().color(QPalette::WindowText); }

    QAbstractItemModel* log() const { return find<LogGridView>("SG")->model(); }
    QString cell(int row, int column) const { return log()->index(row, column).data().toString(); }

    // Names of the recorded calls, in order, sleeps included.
    std::vector<std::string> callNames() const
    {
        std::vector<std::string> names;
        for (const auto& call : fake.calls)
            names.push_back(call.name);
        return names;
    }

    travik::test::FakeAdapter fake;
    std::vector<Box> boxes;
    std::vector<Box> notices;
    std::unique_ptr<TFTest> window;
};
