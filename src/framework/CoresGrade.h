#pragma once

#include <QStyledItemDelegate>
#include <functional>

namespace qelta::framework {

// The colours of a grid's cells, decided per cell by the screen: the rule receives the cell's
// style (text, highlight) already filled in by the view and changes what it needs.
class TCoresGrade : public QStyledItemDelegate {
public:
    using Regra = std::function<void(QStyleOptionViewItem& option, const QModelIndex& index)>;
    TCoresGrade(Regra regra, QObject* parent) : QStyledItemDelegate(parent), m_regra(std::move(regra)) {}

    // A selected row as the plant's grids draw it: white text on dark blue.
    static void selecaoAzul(QStyleOptionViewItem& option) {
        option.palette.setColor(QPalette::Highlight, QColor(0x0A, 0x24, 0x6A));
        option.palette.setColor(QPalette::HighlightedText, Qt::white);
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        m_regra(*option, index);
    }

private:
    Regra m_regra;
};

} // namespace qelta::framework
