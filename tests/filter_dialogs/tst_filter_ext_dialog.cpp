#include "extended_filter_blocks.h"
#include "filter_console.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QtTest>

#include <memory>
#include <vector>

using travik::TFilterBlock;

Q_DECLARE_METATYPE(std::vector<uint32_t>)

using travik::test::extendedBlock;
using travik::test::putSlot;

namespace {

using Ids = std::vector<uint32_t>;

const QString kRangeError = QStringLiteral("Error! The value must be a integer from 0x00000000 to 0x1FFFFFFF");
const QString kFullError = QStringLiteral("Error! All filter in use");

// Clicks the round indicator: the rest of the button's width is not a hit area.
void choose(QRadioButton& button)
{
    QTest::mouseClick(&button, Qt::LeftButton, Qt::NoModifier, QPoint(6, button.height() / 2));
}

Ids firstIds(int count)
{
    Ids ids;
    for (int k = 0; k < count; ++k)
        ids.push_back(static_cast<uint32_t>(0x100 + k));
    return ids;
}

} // namespace

class TestFilterExtDialog : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void designerLayout_data();
    void designerLayout();
    void add_data();
    void add();
    void addWhenFull_data();
    void addWhenFull();
    void hexRows();
    void editAndFormatPersist();
    void filterType_data();
    void filterType();
    void savedSlotsPacked_data();
    void savedSlotsPacked();
    void deleteSelectedRow();
    void cancelKeepsFetchedBlock_data();
    void cancelKeepsFetchedBlock();
    void unreadableRowLeavesBlock();

private:
    TFFilterExt& dialog() { return console->FFilterExt; }
    QListWidget& list() { return *child<QListWidget>(dialog(), "ListBox1"); }
    QLineEdit& edit() { return *child<QLineEdit>(dialog(), "Edit1"); }
    QRadioButton& choice(const char* name) { return *child<QRadioButton>(dialog(), name); }
    void add(const QString& text);
    void expectSent(const TFilterBlock& block);

    std::unique_ptr<FilterConsole> console;
};

void TestFilterExtDialog::init()
{
    console = std::make_unique<FilterConsole>();
    // A block of zeros would be 63 identifiers 0: start from an empty positive list.
    console->api.filter = extendedBlock(0, {});
}

void TestFilterExtDialog::cleanup()
{
    console.reset();
}

void TestFilterExtDialog::add(const QString& text)
{
    edit().clear();
    QTest::keyClicks(&edit(), text);
    click(dialog(), "BitBtn3");
}

void TestFilterExtDialog::expectSent(const TFilterBlock& block)
{
    QCOMPARE(console->api.count("SetFilter"), 1);
    QCOMPARE(console->api.filtersSet.back(), block);
    QCOMPARE(console->FilterBlock, block);
}

void TestFilterExtDialog::designerLayout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRect>("geometry");
    QTest::newRow("Edit1") << "Edit1" << QString() << QRect(16, 24, 113, 19);
    QTest::newRow("BitBtn3") << "BitBtn3" << "ADD" << QRect(136, 24, 75, 25);
    QTest::newRow("BitBtn4") << "BitBtn4" << "DELETE" << QRect(136, 56, 75, 25);
    QTest::newRow("ListBox1") << "ListBox1" << QString() << QRect(216, 24, 201, 185);
    QTest::newRow("RadioGroup2") << "RadioGroup2" << "Filter Type" << QRect(16, 152, 193, 57);
    QTest::newRow("RadioGroup1") << "RadioGroup1" << QString() << QRect(14, 216, 404, 33);
    QTest::newRow("BitBtn5") << "BitBtn5" << "OK" << QRect(240, 264, 83, 25);
    QTest::newRow("BitBtn6") << "BitBtn6" << "Cancel" << QRect(336, 264, 83, 25);
    QTest::newRow("Type Positive") << "RadioGroup2_0" << "Type Positive" << QRect();
    QTest::newRow("Type Negative") << "RadioGroup2_1" << "Type Negative" << QRect();
    QTest::newRow("DEC") << "RadioGroup1_0" << "DEC" << QRect();
    QTest::newRow("HEX") << "RadioGroup1_1" << "HEX" << QRect();
}

void TestFilterExtDialog::designerLayout()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QRect, geometry);

    QCOMPARE(dialog().windowTitle(), QStringLiteral("Filter Extended"));
    QWidget* control = dialog().findChild<QWidget*>(name);
    QVERIFY(control);
    if (!geometry.isNull())
        QCOMPARE(control->geometry(), geometry);
    if (auto* button = qobject_cast<QAbstractButton*>(control))
        QCOMPARE(button->text(), text);
    if (auto* group = qobject_cast<QGroupBox*>(control))
        QCOMPARE(group->title(), text);
    QVERIFY(child<QPushButton>(dialog(), "BitBtn5")->isDefault());
    QVERIFY(edit().text().isEmpty());
    QVERIFY(choice("RadioGroup2_0").isChecked());
    QVERIFY(choice("RadioGroup1_0").isChecked());
}

void TestFilterExtDialog::add_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("row");
    QTest::addColumn<Ids>("saved");
    QTest::newRow("0") << "0" << "0" << Ids{0};
    QTest::newRow("536870911") << "536870911" << "536870911" << Ids{0x1FFFFFFF};
    QTest::newRow("$1FFFFFFF") << "$1FFFFFFF" << "536870911" << Ids{0x1FFFFFFF};
    QTest::newRow("0x1FFFFFFF") << "0x1FFFFFFF" << "536870911" << Ids{0x1FFFFFFF};
    QTest::newRow("536870912") << "536870912" << QString() << Ids{};
    QTest::newRow("$20000000") << "$20000000" << QString() << Ids{};
    QTest::newRow("$80000000") << "$80000000" << QString() << Ids{};
    QTest::newRow("-1") << "-1" << QString() << Ids{};
    QTest::newRow("abc") << "abc" << QString() << Ids{};
    QTest::newRow("empty") << "" << QString() << Ids{};
}

// ADD takes 0 to 0x1FFFFFFF in any integer form; anything else gives the range error box and
// leaves the list as it was. The edit keeps its text.
void TestFilterExtDialog::add()
{
    QFETCH(QString, text);
    QFETCH(QString, row);
    QFETCH(Ids, saved);

    console->setFilter(true, [&] {
        add(text);
        QCOMPARE(edit().text(), text);
        if (row.isEmpty()) {
            QCOMPARE(console->errorBoxes.size(), size_t{1});
            QCOMPARE(console->errorBoxes[0].first, QStringLiteral("Error"));
            QCOMPARE(console->errorBoxes[0].second, kRangeError);
            QCOMPARE(list().count(), 0);
        } else {
            QVERIFY(console->errorBoxes.empty());
            QCOMPARE(rowTexts(list()), QStringList(row));
        }
        QVERIFY(dialog().isVisible());
        click(dialog(), "BitBtn5");
    });
    expectSent(extendedBlock(0, saved));
}

void TestFilterExtDialog::addWhenFull_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("valid identifier") << "5";
    QTest::newRow("not an integer") << "abc";
}

// The 63rd identifier fits; the 64th ADD reports a full list whatever the edit holds.
void TestFilterExtDialog::addWhenFull()
{
    QFETCH(QString, text);

    console->api.filter = extendedBlock(0, firstIds(62));
    console->setFilter(true, [&] {
        QCOMPARE(list().count(), 62);
        add(QStringLiteral("7"));
        QCOMPARE(list().count(), 63);
        QVERIFY(console->errorBoxes.empty());
        add(text);
        QCOMPARE(console->errorBoxes.size(), size_t{1});
        QCOMPARE(console->errorBoxes[0].first, QStringLiteral("Error"));
        QCOMPARE(console->errorBoxes[0].second, kFullError);
        QCOMPARE(list().count(), 63);
        click(dialog(), "BitBtn5");
    });
    Ids saved = firstIds(62);
    saved.push_back(7);
    expectSent(extendedBlock(0, saved));
}

// HEX rows are "$" and eight digits; switching rewrites every row, read back in either form.
void TestFilterExtDialog::hexRows()
{
    console->api.filter = extendedBlock(0, {0x7FF, 0x1FFFFFFF});
    console->setFilter(true, [&] {
        QCOMPARE(rowTexts(list()), texts({"2047", "536870911"}));
        choose(choice("RadioGroup1_1"));
        QCOMPARE(rowTexts(list()), texts({"$000007FF", "$1FFFFFFF"}));
        add(QStringLiteral("255"));
        QCOMPARE(list().item(2)->text(), QStringLiteral("$000000FF"));
        choose(choice("RadioGroup1_0"));
        QCOMPARE(rowTexts(list()), texts({"2047", "536870911", "255"}));
        click(dialog(), "BitBtn5");
    });
    expectSent(extendedBlock(0, {0x7FF, 0x1FFFFFFF, 0xFF}));
}

// The dialog lives on: the next showing keeps the edit text and the HEX choice, and fills the list
// from the newly fetched block in HEX.
void TestFilterExtDialog::editAndFormatPersist()
{
    console->setFilter(true, [&] {
        QTest::keyClicks(&edit(), QStringLiteral("0x123"));
        choose(choice("RadioGroup1_1"));
        click(dialog(), "BitBtn6");
    });
    console->api.filter = extendedBlock(0, {0x10});
    console->setFilter(true, [&] {
        QCOMPARE(edit().text(), QStringLiteral("0x123"));
        QVERIFY(choice("RadioGroup1_1").isChecked());
        QCOMPARE(rowTexts(list()), texts({"$00000010"}));
        click(dialog(), "BitBtn6");
    });
}

void TestFilterExtDialog::filterType_data()
{
    QTest::addColumn<uint32_t>("typeBytes");
    QTest::addColumn<bool>("shownNegative");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<uint32_t>("written");
    QTest::newRow("FF FF FF FF kept") << 0xFFFFFFFFu << true << QString() << 0xFFFFFFFFu;
    QTest::newRow("FF FF FF FF saved positive") << 0xFFFFFFFFu << true << "RadioGroup2_0" << 0u;
    QTest::newRow("FF FF FF 00 kept") << 0xFFFFFF00u << false << QString() << 0u;
    QTest::newRow("00 00 00 00 saved negative") << 0u << false << "RadioGroup2_1" << 0xFFFFFFFFu;
    QTest::newRow("7F FF FF FF kept") << 0x7FFFFFFFu << false << QString() << 0u;
}

// The type shown on each showing, and written as 00 00 00 00 or FF FF FF FF.
void TestFilterExtDialog::filterType()
{
    QFETCH(uint32_t, typeBytes);
    QFETCH(bool, shownNegative);
    QFETCH(QString, chosen);
    QFETCH(uint32_t, written);

    // A previous showing of the other type must not leak into this one.
    console->api.filter = extendedBlock(shownNegative ? 0 : 0xFFFFFFFF, {});
    console->setFilter(true, [&] { click(dialog(), "BitBtn6"); });

    console->api.filter = extendedBlock(typeBytes, {0x42});
    console->setFilter(true, [&] {
        QCOMPARE(choice("RadioGroup2_1").isChecked(), shownNegative);
        QCOMPARE(choice("RadioGroup2_0").isChecked(), !shownNegative);
        if (!chosen.isEmpty())
            choose(choice(chosen.toLatin1().constData()));
        click(dialog(), "BitBtn5");
    });
    expectSent(extendedBlock(written, {0x42}));
}

void TestFilterExtDialog::savedSlotsPacked_data()
{
    QTest::addColumn<TFilterBlock>("fetched");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<TFilterBlock>("saved");
    const TFilterBlock maxInSlot0 = extendedBlock(0, {0x1FFFFFFF});
    QTest::newRow("0x1FFFFFFF round trip") << maxInSlot0 << texts({"536870911"}) << maxInSlot0;
    QTest::newRow("slots 0 and 2") << extendedBlock(0, {0x100, 0x20000000, 0x200})
                                   << texts({"256", "512"}) << extendedBlock(0, {0x100, 0x200});
    TFilterBlock scattered = extendedBlock(0xFFFFFFFF, {0xFFFFFFFF, 0x80000000});
    putSlot(scattered, 30, 0x12345678);
    putSlot(scattered, 62, 0);
    QTest::newRow("empty slots anywhere") << scattered << texts({"305419896", "0"})
                                          << extendedBlock(0xFFFFFFFF, {0x12345678, 0});
}

// Used slots become rows in slot order; OK writes them packed from slot 0, the rest FF FF FF FF.
void TestFilterExtDialog::savedSlotsPacked()
{
    QFETCH(TFilterBlock, fetched);
    QFETCH(QStringList, rows);
    QFETCH(TFilterBlock, saved);

    console->api.filter = fetched;
    console->setFilter(true, [&] {
        QCOMPARE(rowTexts(list()), rows);
        click(dialog(), "BitBtn5");
    });
    expectSent(saved);
}

// DELETE removes the selected row only; the selection does not move on to the next row.
void TestFilterExtDialog::deleteSelectedRow()
{
    console->api.filter = extendedBlock(0, {1, 2, 3});
    console->setFilter(true, [&] {
        click(dialog(), "BitBtn4");
        QCOMPARE(list().count(), 3);
        selectRow(list(), 1);
        click(dialog(), "BitBtn4");
        QCOMPARE(rowTexts(list()), texts({"1", "3"}));
        click(dialog(), "BitBtn4");
        QCOMPARE(rowTexts(list()), texts({"1", "3"}));
        click(dialog(), "BitBtn5");
    });
    expectSent(extendedBlock(0, {1, 3}));
}

void TestFilterExtDialog::cancelKeepsFetchedBlock_data()
{
    QTest::addColumn<CancelBy>("how");
    QTest::newRow("Cancel button") << CancelBy::Button;
    QTest::newRow("window closed") << CancelBy::WindowClose;
    QTest::newRow("Escape") << CancelBy::Escape;
}

// Edits then Cancel: nothing sent, the block as GetFilter delivered it, and the next showing
// lists the fetched identifiers, not the cancelled rows.
void TestFilterExtDialog::cancelKeepsFetchedBlock()
{
    QFETCH(CancelBy, how);

    const TFilterBlock fetched = extendedBlock(0xFFFFFFFF, {10, 20});
    console->api.filter = fetched;
    console->setFilter(true, [&] {
        add(QStringLiteral("30"));
        selectRow(list(), 0);
        click(dialog(), "BitBtn4");
        choose(choice("RadioGroup2_0"));
        cancel(dialog(), how, "BitBtn6");
        QVERIFY(!dialog().isVisible());
        QCOMPARE(dialog().result(), int(QDialog::Rejected));
    });
    QCOMPARE(console->api.count("SetFilter"), 0);
    QCOMPARE(console->FilterBlock, fetched);

    console->setFilter(true, [&] {
        QCOMPARE(rowTexts(list()), texts({"10", "20"}));
        QVERIFY(choice("RadioGroup2_1").isChecked());
        click(dialog(), "BitBtn6");
    });
    QCOMPARE(console->api.count("SetFilter"), 0);
}

// A row that does not read as an integer stops OK before the block is touched: the
// application's error box, the dialog still open, the block unchanged.
void TestFilterExtDialog::unreadableRowLeavesBlock()
{
    const TFilterBlock fetched = extendedBlock(0, {1, 2});
    console->api.filter = fetched;
    console->setFilter(true, [&] {
        choose(choice("RadioGroup2_1"));
        list().item(1)->setText(QStringLiteral("two"));
        click(dialog(), "BitBtn5");
        QCOMPARE(console->errorBoxes.size(), size_t{1});
        QCOMPARE(console->errorBoxes[0].first, QCoreApplication::applicationName());
        QCOMPARE(console->errorBoxes[0].second, QStringLiteral("'two' is not a valid integer value."));
        QVERIFY(dialog().isVisible());
        QCOMPARE(console->FilterBlock, fetched);
        click(dialog(), "BitBtn6");
    });
    QCOMPARE(console->api.count("SetFilter"), 0);
    QCOMPARE(console->FilterBlock, fetched);
}

QTEST_MAIN(TestFilterExtDialog)
#include "tst_filter_ext_dialog.moc"
