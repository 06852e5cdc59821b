#include "app/Widgets.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStylePainter>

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
