#include "UFilter.h"

#include "error_box.h"
#include "filter_layouts.h"
#include "filter_rows.h"
#include "form_font.h"
#include "integer_text.h"
#include "ui_UFilter.h"

#include <QShowEvent>
#include <QStyle>

namespace {

// The selected row of a single-selection list, or -1.
int selectedRow(const QListWidget& list)
{
    const QModelIndexList rows = list.selectionModel()->selectedIndexes();
    return rows.isEmpty() ? -1 : rows.first().row();
}

// Row `row` shows identifier: replaced in place when the list has that row (written only if the
// text differs), otherwise queued for appending.
void putRow(QListWidget& list, int row, QStringList& appends, int identifier)
{
    const QString text = travik::standardRowText(identifier);
    if (row < list.count()) {
        QListWidgetItem* item = list.item(row);
        if (item->text() != text)
            item->setText(text);
    } else {
        appends.append(text);
    }
}

// Ends a refresh that filled `count` rows: appends the queued rows, or deletes the rows beyond
// `count` from the end. A selection on a deleted row disappears; a view would otherwise move it
// to a neighbouring row.
void finishList(QListWidget& list, int count, QStringList& appends)
{
    if (!appends.isEmpty()) {
        list.addItems(appends);
        appends.clear();
        return;
    }
    const int extra = list.count() - count;
    if (extra <= 0)
        return;
    const int selected = selectedRow(list);
    list.model()->removeRows(count, extra);
    if (selected < 0 || selected >= count) {
        list.setCurrentItem(nullptr);
        list.clearSelection();
    } else if (selectedRow(list) != selected) {
        list.setCurrentRow(selected);
    }
}

// 2048 row writes repaint nothing until the refresh is over.
class UpdatesPaused {
public:
    explicit UpdatesPaused(QWidget& widget) : widget_(widget), wasEnabled_(widget.updatesEnabled())
    {
        widget_.setUpdatesEnabled(false);
    }
    ~UpdatesPaused() { widget_.setUpdatesEnabled(wasEnabled_); }
    UpdatesPaused(const UpdatesPaused&) = delete;
    UpdatesPaused& operator=(const UpdatesPaused&) = delete;

private:
    QWidget& widget_;
    bool wasEnabled_;
};

} // namespace

TFFilter::TFFilter(travik::TFilterBlock& filterBlock, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TFFilter>()), filterBlock_(filterBlock)
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setFont(travik::formFont({QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans"),
                              QStringLiteral("Bitstream Vera Sans"), QStringLiteral("Tahoma")}));
    ui->Label1->adjustSize();
    ui->Label2->adjustSize();
    ui->BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    ui->BitBtn2->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    move(462, 346);

    connect(ui->Button1, &QPushButton::clicked, this, &TFFilter::LbButton1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &TFFilter::LbButton2Click);
    connect(ui->Button3, &QPushButton::clicked, this, &TFFilter::LbButton3Click);
    connect(ui->Button4, &QPushButton::clicked, this, &TFFilter::LbButton4Click);
    connect(ui->BitBtn1, &QPushButton::clicked, this, &TFFilter::LbButton5Click);
    connect(ui->BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

TFFilter::~TFFilter() = default;

void TFFilter::showEvent(QShowEvent* event)
{
    // A window restored from the task bar is shown again spontaneously; only a real showing
    // starts a new edit.
    if (!event->spontaneous())
        FormShow();
    QDialog::showEvent(event);
}

void TFFilter::FormShow()
{
    Mask = filterBlock_;
    RefreshLists();
}

void TFFilter::RefreshLists()
{
    const UpdatesPaused hiddenPaused(*ui->LB1);
    const UpdatesPaused visiblePaused(*ui->LB2);
    HiddenCount = 0;
    VisibleCount = 0;
    for (int identifier = 0; identifier < travik::kStandardIdCount; ++identifier) {
        if (travik::isHidden(Mask, identifier))
            PutHidden(identifier);
        else
            PutVisible(identifier);
    }
    finishList(*ui->LB1, HiddenCount, hiddenAppends_);
    finishList(*ui->LB2, VisibleCount, visibleAppends_);
}

void TFFilter::PutHidden(int identifier)
{
    putRow(*ui->LB1, HiddenCount, hiddenAppends_, identifier);
    ++HiddenCount;
}

void TFFilter::PutVisible(int identifier)
{
    putRow(*ui->LB2, VisibleCount, visibleAppends_, identifier);
    ++VisibleCount;
}

void TFFilter::moveSelected(QListWidget& list, bool hide)
{
    const int row = selectedRow(list);
    if (row >= 0 && row < list.count())
        travik::setHidden(Mask, travik::strToInt(list.item(row)->text()), hide);
    RefreshLists();
}

void TFFilter::LbButton1Click()
{
    travik::runGuarded([this] { moveSelected(*ui->LB1, false); });
}

void TFFilter::LbButton2Click()
{
    travik::runGuarded([this] { moveSelected(*ui->LB2, true); });
}

void TFFilter::LbButton3Click()
{
    Mask.fill(0x00);
    RefreshLists();
}

void TFFilter::LbButton4Click()
{
    Mask.fill(0xFF);
    RefreshLists();
}

void TFFilter::LbButton5Click()
{
    filterBlock_ = Mask;
    accept();
}
