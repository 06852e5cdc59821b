/*
 * Holds a folder field with a browse button, a combo box whose items a callback draws, and two
 * helpers for name boxes. The combo keeps the callback for the closed box and gives its delegate a
 * copy for the open list. Both helpers block the box's signals while they change it; one sends a
 * single signal later, the other none.
 */
#include "app/Widgets.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStringListModel>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QTimer>

DirectoryEdit::DirectoryEdit(QWidget *parent)
    : QWidget(parent), m_edit(new QLineEdit(this)), m_button(new QToolButton(this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    m_edit->setObjectName(QStringLiteral("DirectoryEdit1Text"));
    m_edit->setMaxLength(kUnlimitedTextLength);
    m_button->setObjectName(QStringLiteral("DirectoryEdit1Browse"));
    m_button->setText(QStringLiteral("..."));
    m_button->setToolTip(QString());
    layout->addWidget(m_edit, 1);
    layout->addWidget(m_button);
    connect(m_button, &QToolButton::clicked, this, [this] {
        if (m_browse)
            m_browse(this);
    });
    setFocusProxy(m_edit);
}

ProtocolCombo::ProtocolCombo(QWidget *parent) : QComboBox(parent)
{
    setEditable(false);
}

void ProtocolCombo::setItemPainter(ProtocolItemPainter p)
{
    // Copied first, since the next line moves `p` away into the delegate.
    m_painter = p;
    setItemDelegate(new ProtocolDelegate(std::move(p), this));
}

void ProtocolCombo::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    // The frame and the arrow come from the style; the item is ours.
    opt.currentText.clear();
    opt.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, opt);
    if (!m_painter || currentIndex() < 0)
        return;
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
    painter.save();
    painter.setClipRect(field);
    QPalette pal = palette();
    // The closed box shows its item on the field's own background.
    pal.setBrush(QPalette::Base, Qt::transparent);
    m_painter(painter, currentIndex(), field, false, pal);
    painter.restore();
}

void ProtocolDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (!m_painter)
        return QStyledItemDelegate::paint(painter, option, index);
    painter->save();
    m_painter(*painter, index.row(), option.rect, option.state & QStyle::State_Selected, option.palette);
    painter->restore();
}

QSize ProtocolDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    s.setHeight(ProtocolCombo::kItemHeight);
    return s;
}

namespace {

// Swallows the box's arrow and page keys, replays each with the box's signals blocked, and emits
// editTextChanged once after `restMs` without another such key. With 250 ms, Down at 0, 100 and
// 200 ms restarts the timer each time and gives one signal at 450 ms.
class ArrowKeySettler : public QObject {
public:
    ArrowKeySettler(QComboBox *box, int restMs) : QObject(box), m_box(box)
    {
        m_rest.setSingleShot(true);
        m_rest.setInterval(restMs);
        connect(&m_rest, &QTimer::timeout, this, [this] { emit m_box->editTextChanged(m_box->currentText()); });
        box->installEventFilter(this);
        // Only a box that is already editable has a line edit to watch, so it must be made
        // editable before its keys are settled.
        if (box->lineEdit())
            box->lineEdit()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (m_inside || event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key != Qt::Key_Up && key != Qt::Key_Down && key != Qt::Key_PageUp && key != Qt::Key_PageDown)
            return false;
        if (static_cast<QKeyEvent *>(event)->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
            return false; // page keys, the list's popup
        // The step is taken with the box's signals held; the text it
        // reaches is told once the keys rest.
        const QString before = m_box->currentText();
        {
            const QSignalBlocker block(m_box);
            // Lets the replayed key through this filter, also when the line edit passes it on to
            // the box; without the flag the replay would recurse endlessly.
            m_inside = true;
            QCoreApplication::sendEvent(watched, event);
            m_inside = false;
        }
        // A key that moves nothing, such as Up on the first name, starts no wait but prolongs one
        // already running.
        if (m_box->currentText() != before || m_rest.isActive())
            m_rest.start();
        // The replay has already handled the key; letting it on would step twice.
        return true;
    }

private:
    QComboBox *m_box;
    QTimer m_rest;
    bool m_inside = false;
};

} // namespace

void settleArrowKeys(QComboBox *box, int restMs)
{
    new ArrowKeySettler(box, qMax(0, restMs));
}

void setComboNames(QComboBox *combo, const QStringList &names)
{
    const QSignalBlocker block(combo);
    const QString typed = combo->currentText();
    // The cast is unchecked: the combo must have been given a QStringListModel beforehand.
    auto *model = static_cast<QStringListModel *>(combo->model());
    model->setStringList({});
    model->setStringList(names);
    combo->setCurrentIndex(-1);
    // Comes last because setting the index to -1 clears the edit field.
    combo->setEditText(typed);
}
