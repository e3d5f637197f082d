#pragma once

#include "UFilter.h"
#include "UFilterExt.h"
#include "error_box.h"
#include "fake_adapter.h"
#include "filter_block.h"
#include "set_filter_command.h"

#include <QListWidget>
#include <QPair>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <initializer_list>
#include <vector>

// The main window's side of "Set Filter": its filter block, both dialogs reaching it, and the
// fake library. Error boxes are recorded instead of shown.
struct FilterConsole {
    travik::test::FakeAdapter api;
    travik::TFilterBlock FilterBlock{};
    TFFilter FFilter{FilterBlock};
    TFFilterExt FFilterExt{FilterBlock};
    std::vector<QPair<QString, QString>> errorBoxes;

    FilterConsole()
    {
        travik::setErrorBoxSink(
            [this](const QString& caption, const QString& text) { errorBoxes.push_back({caption, text}); });
    }
    ~FilterConsole() { travik::setErrorBoxSink({}); }
    FilterConsole(const FilterConsole&) = delete;
    FilterConsole& operator=(const FilterConsole&) = delete;

    // Runs "Set Filter"; `act` runs while the dialog is open and normally closes it. A dialog
    // still open afterwards (a failed check returns early) is cancelled, so no test hangs.
    template <typename Act>
    void setFilter(bool extended, Act act)
    {
        QDialog& dialog = extended ? static_cast<QDialog&>(FFilterExt) : static_cast<QDialog&>(FFilter);
        bool ran = false;
        QTimer::singleShot(0, &dialog, [&] {
            ran = true;
            QVERIFY(dialog.isVisible());
            act();
            if (dialog.isVisible())
                dialog.reject();
        });
        travik::runSetFilter(api, FilterBlock, extended, FFilter, FFilterExt);
        QVERIFY(ran);
    }
};

template <typename Widget>
Widget* child(QWidget& dialog, const char* name)
{
    return dialog.findChild<Widget*>(QString::fromLatin1(name));
}

inline void click(QWidget& dialog, const char* buttonName)
{
    QTest::mouseClick(child<QPushButton>(dialog, buttonName), Qt::LeftButton);
}

// Selects a row the way a user does: scrolled into view and clicked.
inline void selectRow(QListWidget& list, int row)
{
    QListWidgetItem* item = list.item(row);
    list.scrollToItem(item);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, list.visualItemRect(item).center());
}

inline QStringList texts(std::initializer_list<const char*> items)
{
    QStringList all;
    for (const char* item : items)
        all.append(QString::fromLatin1(item));
    return all;
}

inline QStringList rowTexts(const QListWidget& list)
{
    QStringList texts;
    for (int row = 0; row < list.count(); ++row)
        texts.append(list.item(row)->text());
    return texts;
}

inline int selectedRow(const QListWidget& list)
{
    const QList<QListWidgetItem*> items = list.selectedItems();
    return items.isEmpty() ? -1 : list.row(items.first());
}

// How a user leaves a dialog without OK.
enum class CancelBy { Button, WindowClose, Escape };

inline void cancel(QDialog& dialog, CancelBy how, const char* cancelButton)
{
    switch (how) {
    case CancelBy::Button:
        click(dialog, cancelButton);
        break;
    case CancelBy::WindowClose:
        dialog.close();
        break;
    case CancelBy::Escape:
        QTest::keyClick(&dialog, Qt::Key_Escape);
        break;
    }
}

Q_DECLARE_METATYPE(CancelBy)
Q_DECLARE_METATYPE(travik::TFilterBlock)
