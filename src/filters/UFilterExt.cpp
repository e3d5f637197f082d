#include "UFilterExt.h"

#include "error_box.h"
#include "filter_layouts.h"
#include "form_font.h"
#include "integer_text.h"
#include "ui_UFilterExt.h"

#include <QShowEvent>
#include <QStyle>

#include <vector>

namespace {

const QString& errorCaption()
{
    static const QString caption = QStringLiteral("Error");
    return caption;
}

} // namespace

TFFilterExt::TFFilterExt(travik::TFilterBlock& filterBlock, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TFFilterExt>()), filterBlock_(filterBlock)
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setFont(travik::formFont({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                              QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                              QStringLiteral("Helvetica")}));
    ui->BitBtn5->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    ui->BitBtn6->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    move(376, 299);

    connect(ui->BitBtn3, &QPushButton::clicked, this, &TFFilterExt::LbButton1Click);
    connect(ui->BitBtn4, &QPushButton::clicked, this, &TFFilterExt::LbButton2Click);
    for (QRadioButton* choice : {ui->RadioGroup1_0, ui->RadioGroup1_1}) {
        connect(choice, &QRadioButton::toggled, this, [this](bool chosen) {
            if (chosen)
                RadioGroup1Click();
        });
    }
    connect(ui->BitBtn5, &QPushButton::clicked, this, &TFFilterExt::bitbtn1Click);
    connect(ui->BitBtn6, &QPushButton::clicked, this, &QDialog::reject);
}

TFFilterExt::~TFFilterExt() = default;

void TFFilterExt::showEvent(QShowEvent* event)
{
    // A window restored from the task bar is shown again spontaneously; only a real showing
    // reads the block.
    if (!event->spontaneous())
        FormShow();
    QDialog::showEvent(event);
}

travik::ExtendedRowFormat TFFilterExt::rowFormat() const
{
    return ui->RadioGroup1_1->isChecked() ? travik::ExtendedRowFormat::Hex : travik::ExtendedRowFormat::Decimal;
}

void TFFilterExt::FormShow()
{
    const bool negative = travik::readExtendedType(filterBlock_) == travik::ExtendedFilterType::Negative;
    (negative ? ui->RadioGroup2_1 : ui->RadioGroup2_0)->setChecked(true);
    ui->ListBox1->clear();
    for (uint32_t identifier : travik::readExtendedIds(filterBlock_))
        ui->ListBox1->addItem(travik::extendedRowText(identifier, rowFormat()));
}

void TFFilterExt::LbButton1Click()
{
    if (ui->ListBox1->count() >= travik::kExtendedSlotCount) {
        travik::showErrorBox(errorCaption(), QStringLiteral("Error! All filter in use"));
        return;
    }
    const int32_t value = travik::strToIntDef(ui->Edit1->text(), static_cast<int32_t>(travik::kExtendedIdLimit));
    const auto identifier = static_cast<uint32_t>(value);
    if (identifier >= travik::kExtendedIdLimit) {
        travik::showErrorBox(errorCaption(),
                             QStringLiteral("Error! The value must be a integer from 0x00000000 to 0x1FFFFFFF"));
        return;
    }
    ui->ListBox1->addItem(travik::extendedRowText(identifier, rowFormat()));
}

void TFFilterExt::LbButton2Click()
{
    const QModelIndexList selected = ui->ListBox1->selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return;
    delete ui->ListBox1->takeItem(selected.first().row());
    // The view would select the next row; a second DELETE must not remove it unasked.
    ui->ListBox1->setCurrentItem(nullptr);
    ui->ListBox1->clearSelection();
}

void TFFilterExt::RadioGroup1Click()
{
    travik::runGuarded([this] {
        const travik::ExtendedRowFormat format = rowFormat();
        for (int row = 0; row < ui->ListBox1->count(); ++row) {
            QListWidgetItem* item = ui->ListBox1->item(row);
            item->setText(travik::extendedRowText(static_cast<uint32_t>(travik::strToInt(item->text())), format));
        }
    });
}

void TFFilterExt::bitbtn1Click()
{
    travik::runGuarded([this] {
        // Every row is read before the block is touched, so a row that cannot be read leaves the
        // block as it was.
        std::vector<uint32_t> identifiers;
        const int used = std::min(ui->ListBox1->count(), travik::kExtendedSlotCount);
        for (int row = 0; row < used; ++row)
            identifiers.push_back(static_cast<uint32_t>(travik::strToInt(ui->ListBox1->item(row)->text())));
        const auto type = ui->RadioGroup2_1->isChecked() ? travik::ExtendedFilterType::Negative
                                                         : travik::ExtendedFilterType::Positive;
        travik::writeExtended(filterBlock_, type, identifiers);
        accept();
    });
}
