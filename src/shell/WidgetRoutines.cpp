/*
 * Enables or disables the controls in a container and lays out toolbar controls by tag. Both
 * routines work from a widget's direct children, and the first one descends by calling itself.
 */
#include "shell/WidgetRoutines.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTextEdit>
#include <QWidget>

namespace qelta::shell {

namespace {

QList<QWidget*> childControls(QWidget* parent) {
    return parent->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
}

bool isRadioGroup(QWidget* w) {
    auto* box = qobject_cast<QGroupBox*>(w);
    return box && !box->findChildren<QRadioButton*>(QString(), Qt::FindDirectChildrenOnly).isEmpty();
}

} // namespace

void HabilitaControles(QWidget* container, bool enable) {
    if (!container)
        return;
    for (QWidget* child : childControls(container)) {
        // Composite editors (spin boxes, combo boxes, views) own inner widgets: they are handled
        // as one control, not walked into.
        const bool composite = qobject_cast<QAbstractSpinBox*>(child) || qobject_cast<QComboBox*>(child) ||
                               qobject_cast<QAbstractItemView*>(child) || qobject_cast<QTextEdit*>(child) ||
                               qobject_cast<QPlainTextEdit*>(child);
        if (!composite && !childControls(child).isEmpty())
            HabilitaControles(child, enable);
        // A read-only edit still lets its text be selected and copied.
        if (auto* edit = qobject_cast<QLineEdit*>(child))
            edit->setReadOnly(!enable);
        else if (composite || qobject_cast<QAbstractButton*>(child) || isRadioGroup(child))
            child->setEnabled(enable);
    }
}

void OrdenaBotoesBarra(QWidget* toolbar) {
    if (!toolbar)
        return;
    const QList<QWidget*> controls = childControls(toolbar);
    const int n = int(controls.size());
    int left = 0;
    for (int tag = 0; tag < n; ++tag) {
        for (QWidget* c : controls) {
            bool ok = false;
            // A control without a numeric tag leaves ok false, so it is not mistaken for tag 0.
            if (c->property("tag").toInt(&ok) != tag || !ok)
                continue;
            if (!c->isHidden()) {
                // Visible widths 50 and 30 put the third control at 80.
                c->move(left, c->y());
                left += c->width();
            }
            // The first control with a tag takes the place; a duplicate is not moved.
            break;
        }
    }
}

} // namespace qelta::shell
