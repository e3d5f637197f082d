/*
 * Drives the standard filter dialog as a user would and checks which mask reaches the adapter. A
 * test puts a block into the fake adapter, and FilterConsole::setFilter() fetches it and opens the
 * dialog. The test's callback then works the lists and buttons while the dialog is open. Once the
 * dialog has closed, expectSent() compares the mask sent and the mask kept, or the test checks
 * that nothing was sent. A failed check inside a callback leaves only the callback, and
 * setFilter() then cancels the dialog.
 */
#include "filter_console.h"

#include <QLabel>
#include <QtTest>

#include <memory>

using travik::TFilterBlock;

namespace {

TFilterBlock filledBlock(uint8_t fill)
{
    TFilterBlock block;
    block.fill(fill);
    return block;
}

// Covers identifiers $000 to $007, one bit each from the lowest up; all others are visible. 0x28,
// for instance, hides $003 and $005.
TFilterBlock blockWithByte0(uint8_t byte0)
{
    TFilterBlock block{};
    block[0] = byte0;
    return block;
}

} // namespace

class TestFilterDialog : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void designerLayout_data();
    void designerLayout();
    void listContents_data();
    void listContents();
    void hideKeepsSelectedRowIndex();
    void repeatedShowMovesConsecutiveIdentifiers();
    void moveWithoutSelection_data();
    void moveWithoutSelection();
    void selectionOnDeletedRowDisappears();
    void moveAll_data();
    void moveAll();
    void cancelKeepsFetchedBlock_data();
    void cancelKeepsFetchedBlock();
    void unreadableRowAbortsMove();

private:
    TFFilter& dialog() { return console->FFilter; }
    // LB1 lists the hidden and LB2 the visible identifiers. The lookup result is dereferenced
    // unchecked, so renaming either list in the dialog crashes these tests instead of failing
    // them.
    QListWidget& hiddenList() { return *child<QListWidget>(dialog(), "LB1"); }
    QListWidget& visibleList() { return *child<QListWidget>(dialog(), "LB2"); }
    void expectSent(const TFilterBlock& block);

    std::unique_ptr<FilterConsole> console;
};

void TestFilterDialog::init()
{
    console = std::make_unique<FilterConsole>();
}

void TestFilterDialog::cleanup()
{
    // The old console must be gone before init() builds the next one. Otherwise the new console
    // would install its error box sink first, and the destructor of the old one would then remove
    // it.
    console.reset();
}

// Expects exactly one SetFilter call during the test. A failed count returns before back() is
// reached, so an empty record is not accessed. The return leaves only this helper, which is why
// the tests call it last.
void TestFilterDialog::expectSent(const TFilterBlock& block)
{
    QCOMPARE(console->api.count("SetFilter"), 1);
    QCOMPARE(console->api.filtersSet.back(), block);
    QCOMPARE(console->FilterBlock, block);
}

void TestFilterDialog::designerLayout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRect>("geometry");
    // A size of 0 x 0 marks a control that sizes itself; designerLayout() then compares its
    // position only.
    QTest::newRow("Label1") << "Label1" << "Hidden IDs" << QRect(16, 16, 0, 0);
    QTest::newRow("Label2") << "Label2" << "Visible IDs" << QRect(272, 16, 0, 0);
    QTest::newRow("LB1") << "LB1" << QString() << QRect(16, 40, 153, 217);
    QTest::newRow("LB2") << "LB2" << QString() << QRect(272, 40, 153, 217);
    QTest::newRow("Button1") << "Button1" << "->" << QRect(176, 136, 89, 25);
    QTest::newRow("Button2") << "Button2" << "<-" << QRect(176, 168, 89, 25);
    QTest::newRow("Button3") << "Button3" << "ALL ->" << QRect(176, 200, 89, 25);
    QTest::newRow("Button4") << "Button4" << "ALL <-" << QRect(176, 232, 89, 25);
    QTest::newRow("BitBtn1") << "BitBtn1" << "OK" << QRect(240, 272, 89, 25);
    QTest::newRow("BitBtn2") << "BitBtn2" << "Cancel" << QRect(336, 272, 89, 25);
}

// Controls are found by their designer names, with their captions and places; labels size
// themselves to their text.
void TestFilterDialog::designerLayout()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QRect, geometry);

    QCOMPARE(dialog().windowTitle(), QStringLiteral("Filter"));
    QWidget* control = dialog().findChild<QWidget*>(name);
    QVERIFY(control);
    if (geometry.isEmpty()) {
        QCOMPARE(control->pos(), geometry.topLeft());
        // The exact width depends on the font, so it is enough that the text is not cut off.
        QVERIFY(control->width() >= control->sizeHint().width());
    } else {
        QCOMPARE(control->geometry(), geometry);
    }
    if (auto* label = qobject_cast<QLabel*>(control))
        QCOMPARE(label->text(), text);
    if (auto* button = qobject_cast<QPushButton*>(control))
        QCOMPARE(button->text(), text);
    if (auto* list = qobject_cast<QListWidget*>(control)) {
        QCOMPARE(list->selectionMode(), QAbstractItemView::SingleSelection);
        QVERIFY(!list->isSortingEnabled());
    }
    QVERIFY(child<QPushButton>(dialog(), "BitBtn1")->isDefault());
}

void TestFilterDialog::listContents_data()
{
    QTest::addColumn<TFilterBlock>("fetched");
    QTest::addColumn<int>("hiddenCount");
    QTest::addColumn<QStringList>("hiddenEnds");
    QTest::addColumn<int>("visibleCount");
    QTest::addColumn<QStringList>("visibleEnds");
    const QStringList none;
    QTest::newRow("all 0x00") << filledBlock(0x00) << 0 << none << 2048 << texts({"$000", "$7FF"});
    QTest::newRow("all 0xFF") << filledBlock(0xFF) << 2048 << texts({"$000", "$7FF"}) << 0 << none;
    // With one hidden identifier, the first and the last row are the same.
    QTest::newRow("byte 0 = 0x01") << blockWithByte0(0x01) << 1 << texts({"$000", "$000"}) << 2047
                                   << texts({"$001", "$7FF"});
    TFilterBlock last{};
    // Bit 7 of byte 255 is 255 * 8 + 7 = 2047, the highest standard identifier.
    last[255] = 0x80;
    QTest::newRow("only 0x7FF hidden") << last << 1 << texts({"$7FF", "$7FF"}) << 2047
                                       << texts({"$000", "$7FE"});
    TFilterBlock pair = filledBlock(0xFF);
    // 0xF7 clears bit 3 of byte 0x24, which is 36 * 8 + 3 = 291 = $123; 0xFE below clears $000.
    // That leaves 2048 - 2 = 2046 hidden.
    pair[0x24] = 0xF7;
    pair[0] = 0xFE;
    QTest::newRow("$000 and $123 visible") << pair << 2046 << texts({"$001", "$7FF"}) << 2
                                           << texts({"$000", "$123"});
}

// The lists show the block GetFilter delivered, each in ascending order.
void TestFilterDialog::listContents()
{
    QFETCH(TFilterBlock, fetched);
    QFETCH(int, hiddenCount);
    QFETCH(QStringList, hiddenEnds);
    QFETCH(int, visibleCount);
    QFETCH(QStringList, visibleEnds);

    // A stale block that differs from every row: 0x5A has four bits set, so lists filled from it
    // instead of the fetched block would hold 1024 rows each.
    console->FilterBlock.fill(0x5A);
    console->api.filter = fetched;
    console->setFilter(false, [&] {
        for (auto [list, count, ends] : {std::tuple{&hiddenList(), hiddenCount, hiddenEnds},
                                         std::tuple{&visibleList(), visibleCount, visibleEnds}}) {
            QCOMPARE(list->count(), count);
            // An empty list has no first or last item to look at.
            if (count > 0) {
                QCOMPARE(list->item(0)->text(), ends.front());
                QCOMPARE(list->item(count - 1)->text(), ends.back());
            }
            QCOMPARE(selectedRow(*list), -1);
        }
        click(dialog(), "BitBtn1");
    });
    // OK without any edit still sends the mask, and it must be the fetched one bit for bit.
    expectSent(fetched);
}

// "<-" on $005 hides identifier 5; the visible list's selection stays on row 5, now $006.
void TestFilterDialog::hideKeepsSelectedRowIndex()
{
    console->setFilter(false, [&] {
        selectRow(visibleList(), 5);
        QCOMPARE(visibleList().item(5)->text(), QStringLiteral("$005"));
        click(dialog(), "Button2");
        QCOMPARE(rowTexts(hiddenList()), texts({"$005"}));
        QCOMPARE(visibleList().count(), 2047);
        QCOMPARE(selectedRow(visibleList()), 5);
        QCOMPARE(visibleList().item(5)->text(), QStringLiteral("$006"));
        click(dialog(), "BitBtn1");
    });
    // Identifier 5 is bit 5 of byte 0, so 1 << 5 = 0x20. The test sets no adapter filter and
    // relies on the fake starting with everything visible.
    expectSent(blockWithByte0(0x20));
}

// Each click takes row 0 away and the rows below move up, while the selection stays on index 0.
// Three clicks without selecting again therefore move $000, $001 and $002.
void TestFilterDialog::repeatedShowMovesConsecutiveIdentifiers()
{
    console->api.filter = filledBlock(0xFF);
    console->setFilter(false, [&] {
        selectRow(hiddenList(), 0);
        for (int i = 0; i < 3; ++i)
            click(dialog(), "Button1");
        QCOMPARE(rowTexts(visibleList()), texts({"$000", "$001", "$002"}));
        QCOMPARE(selectedRow(hiddenList()), 0);
        QCOMPARE(hiddenList().item(0)->text(), QStringLiteral("$003"));
        click(dialog(), "BitBtn1");
    });
    TFilterBlock expected = filledBlock(0xFF);
    // 0xFF with bits 0 to 2 cleared: the three identifiers shown are no longer hidden.
    expected[0] = 0xF8;
    expectSent(expected);
}

void TestFilterDialog::moveWithoutSelection_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("->") << "Button1";
    QTest::newRow("<-") << "Button2";
}

// Nothing selected: the mask stays as it was and the lists are refreshed from it unchanged.
void TestFilterDialog::moveWithoutSelection()
{
    QFETCH(QString, button);

    // 0x0F hides $000 to $003, which leaves 2048 - 4 = 2044 visible.
    const TFilterBlock fetched = blockWithByte0(0x0F);
    console->api.filter = fetched;
    console->setFilter(false, [&] {
        // The temporary made by toLatin1() lives until the end of the whole statement, so the
        // pointer is valid during the lookup. Keeping it in a variable for later would leave it
        // dangling.
        QTest::mouseClick(child<QPushButton>(dialog(), button.toLatin1().constData()), Qt::LeftButton);
        QCOMPARE(rowTexts(hiddenList()), texts({"$000", "$001", "$002", "$003"}));
        QCOMPARE(visibleList().count(), 2044);
        QCOMPARE(visibleList().item(0)->text(), QStringLiteral("$004"));
        click(dialog(), "BitBtn1");
    });
    expectSent(fetched);
}

// Showing the last hidden row leaves the hidden list without a selection rather than moving the
// selection to the row before it.
void TestFilterDialog::selectionOnDeletedRowDisappears()
{
    console->api.filter = blockWithByte0(0x28);
    console->setFilter(false, [&] {
        QCOMPARE(rowTexts(hiddenList()), texts({"$003", "$005"}));
        // Row 1 is the last hidden row, so after the move no row is left at the selected index.
        selectRow(hiddenList(), 1);
        click(dialog(), "Button1");
        QCOMPARE(rowTexts(hiddenList()), texts({"$003"}));
        QCOMPARE(selectedRow(hiddenList()), -1);
        // With the selection gone, another click must not move $003.
        click(dialog(), "Button1");
        QCOMPARE(rowTexts(hiddenList()), texts({"$003"}));
        click(dialog(), "BitBtn1");
    });
    expectSent(blockWithByte0(0x08));
}

void TestFilterDialog::moveAll_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<TFilterBlock>("expected");
    QTest::newRow("ALL ->") << "Button3" << filledBlock(0x00);
    QTest::newRow("ALL <-") << "Button4" << filledBlock(0xFF);
}

void TestFilterDialog::moveAll()
{
    QFETCH(QString, button);
    QFETCH(TFilterBlock, expected);

    // A mask with mixed bytes, so that moving everything has to both set and clear bits. The cast
    // keeps the low eight bits: i = 7 gives 259, stored as 3.
    TFilterBlock mixed{};
    for (size_t i = 0; i < mixed.size(); ++i)
        mixed[i] = static_cast<uint8_t>(i * 37);
    console->api.filter = mixed;
    console->setFilter(false, [&] {
        QTest::mouseClick(child<QPushButton>(dialog(), button.toLatin1().constData()), Qt::LeftButton);
        // The expected mask is uniform, so its first byte tells which list must be full.
        const bool allHidden = expected[0] == 0xFF;
        QCOMPARE(hiddenList().count(), allHidden ? 2048 : 0);
        QCOMPARE(visibleList().count(), allHidden ? 0 : 2048);
        // Row 2047 exists only in a full list, and its text shows that the order is still
        // ascending.
        QCOMPARE((allHidden ? hiddenList() : visibleList()).item(2047)->text(), QStringLiteral("$7FF"));
        click(dialog(), "BitBtn1");
    });
    expectSent(expected);
}

void TestFilterDialog::cancelKeepsFetchedBlock_data()
{
    QTest::addColumn<CancelBy>("how");
    QTest::newRow("Cancel button") << CancelBy::Button;
    QTest::newRow("window closed") << CancelBy::WindowClose;
    QTest::newRow("Escape") << CancelBy::Escape;
}

// Moves then Cancel: nothing is sent, the block keeps what GetFilter delivered, and the next
// showing starts from the fetched block, not from the cancelled edits.
void TestFilterDialog::cancelKeepsFetchedBlock()
{
    QFETCH(CancelBy, how);

    const TFilterBlock fetched = blockWithByte0(0x01);
    console->api.filter = fetched;
    console->setFilter(false, [&] {
        // Hides everything, then shows row 10 again, so the edited mask differs widely from the
        // fetched one before the dialog is cancelled.
        click(dialog(), "Button4");
        selectRow(hiddenList(), 10);
        click(dialog(), "Button1");
        cancel(dialog(), how, "BitBtn2");
        QVERIFY(!dialog().isVisible());
        QCOMPARE(dialog().result(), int(QDialog::Rejected));
    });
    QCOMPARE(console->api.count("SetFilter"), 0);
    QCOMPARE(console->FilterBlock, fetched);

    // If the cancelled edits had survived, the hidden list would now hold 2047 rows instead of the
    // single $000.
    console->setFilter(false, [&] {
        QCOMPARE(rowTexts(hiddenList()), texts({"$000"}));
        QCOMPARE(visibleList().count(), 2047);
        click(dialog(), "BitBtn2");
    });
    // One fetch for each opening: the second showing does not reuse what the first one read.
    QCOMPARE(console->api.count("GetFilter"), 2);
    QCOMPARE(console->api.count("SetFilter"), 0);
}

// A row that does not read as an integer aborts the move through the application's error box;
// the mask is unchanged.
void TestFilterDialog::unreadableRowAbortsMove()
{
    const TFilterBlock fetched = blockWithByte0(0x01);
    console->api.filter = fetched;
    console->setFilter(false, [&] {
        // Overwrites the text of the $000 row, since the dialog itself gives no way to produce a
        // bad one. The move reads the identifier back from this text.
        hiddenList().item(0)->setText(QStringLiteral("$0 0"));
        selectRow(hiddenList(), 0);
        click(dialog(), "Button1");
        QCOMPARE(console->errorBoxes.size(), size_t{1});
        QCOMPARE(console->errorBoxes[0].first, QCoreApplication::applicationName());
        QCOMPARE(console->errorBoxes[0].second, QStringLiteral("'$0 0' is not a valid integer value."));
        // The error ends the move but not the dialog, so the user can carry on.
        QVERIFY(dialog().isVisible());
        click(dialog(), "BitBtn1");
    });
    // OK after the failed move sends the fetched mask, which proves that $000 was not shown
    // halfway.
    expectSent(fetched);
}

// Widgets need a full QApplication, which this macro creates; the guiless variant would not do.
QTEST_MAIN(TestFilterDialog)
#include "tst_filter_dialog.moc"
