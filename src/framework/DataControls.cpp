/*
 * Ties Qt input widgets to one field of a db::DataSet, in both directions. vincula connects a
 * control to the data set's signals, and each of them makes mostraCampo reload the field. The line
 * edit and the memo note typing in m_typed and write it when the focus leaves, through saiDoCampo
 * and gravaCampo; the check box and the radio group write on the click itself. In the edit, the
 * memo and the radio group, m_showing is set during a write so that the signals it causes do not
 * reload the control halfway. textoDoValor and valorDoTexto convert between field values and the
 * line edit's text.
 */
#include "framework/DataControls.h"

#include "platform/db/DbError.h"
#include "platform/text/Format.h"
#include "platform/ui/ErrorBoundary.h"

#include <QFocusEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QRadioButton>
#include <QRegularExpression>

namespace qelta::framework {

QString textoDoValor(const QVariant& value, db::FieldType type) {
    if (!value.isValid() || value.isNull())
        return {};
    // The value's own type counts as well as the field's, so a double in a field declared
    // otherwise is still formatted as a number.
    if (type == db::FieldType::Number || value.typeId() == QMetaType::Double)
        return text::formatFloat(QString(), value.toDouble());
    if (type == db::FieldType::DateTime || value.typeId() == QMetaType::QDateTime) {
        const QDateTime d = value.toDateTime();
        // Midnight is taken as "no time": 05/03/2024 00:00:00 shows as "05/03/2024", while 08:30
        // on that day shows as "05/03/2024 08:30:00".
        return d.time() == QTime(0, 0) ? d.toString(QStringLiteral("dd/MM/yyyy"))
                                       : d.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    }
    return value.toString();
}

QVariant valorDoTexto(const QString& typed, db::FieldType type) {
    // Only text fields keep leading and trailing blanks. A number or date made of blanks alone
    // trims to empty and becomes null.
    const QString text = type == db::FieldType::Text ? typed : typed.trimmed();
    if (text.isEmpty())
        return {};
    if (type == db::FieldType::Number) {
        // The plant writes a decimal comma; with a comma present, dots group thousands.
        static const QRegularExpression number(QStringLiteral(R"(^[+-]?(\d{1,3}(\.\d{3})+|\d+)(,\d+)?$|^[+-]?\d*\.?\d+$)"));
        if (!number.match(text).hasMatch())
            throw db::UserError(QStringLiteral("\"%1\" não é um número válido.").arg(text));
        QString plain = text;
        // "1.234,5" loses its dot and then turns its comma into a dot, giving 1234.5; "1.234.567"
        // has two dots, so they are grouping and it gives 1234567. A single dot without a comma
        // stays decimal: "12.5" is 12.5.
        if (plain.contains(QLatin1Char(',')) || plain.count(QLatin1Char('.')) > 1)
            plain.remove(QLatin1Char('.')).replace(QLatin1Char(','), QLatin1Char('.'));
        return plain.toDouble();
    }
    if (type == db::FieldType::DateTime) {
        const QDateTime d = text::parseDisplayDate(text);
        if (!d.isValid())
            throw db::UserError(QStringLiteral("\"%1\" não é uma data válida.").arg(text));
        return d;
    }
    return text;
}

// Assigns a field's value while the control ignores the data set's echo of it; the control's
// text stays as typed until the value went in.
namespace {

// An empty data set still has a field to show during an insert, because the new record is then the
// current one.
bool campoVisivel(const db::DataSet* ds, const QString& field) {
    return ds && ds->active() && ds->fieldIndex(field) >= 0 && (!ds->isEmpty() || ds->state() == db::DataSet::State::Insert);
}

template <typename Control>
void ligaAoDataSet(Control* control, db::DataSet* ds) {
    QObject::connect(ds, &db::DataSet::currentChanged, control, &Control::mostraCampo);
    QObject::connect(ds, &db::DataSet::rowChanged, control, &Control::mostraCampo);
    QObject::connect(ds, &db::DataSet::rowsChanged, control, &Control::mostraCampo);
    QObject::connect(ds, &db::DataSet::stateChanged, control, &Control::mostraCampo);
}

// Binds a control to a field: it shows the field as the data set moves and changes.
template <typename Control>
void vincula(Control* control, QPointer<db::DataSet>& bound, QString& boundField, db::DataSet* ds, const QString& field) {
    // A control may be bound again: without dropping the old connections it would go on reloading
    // at the former data set's signals.
    if (bound)
        QObject::disconnect(bound, nullptr, control, nullptr);
    bound = ds;
    boundField = field;
    if (ds)
        ligaAoDataSet(control, ds);
    // Shows the new field at once, or clears the control when ds is null, instead of waiting for
    // the next signal.
    control->mostraCampo();
}

} // namespace

// What a bound control does on leaving: the typed value goes in, then its leave check runs.
template <typename Control> static void saiDoCampo(Control* control) {
    ui::guarded([control] {
        // When gravaCampo throws, OnExit is skipped, so the leave check does not run on a value
        // that was not stored. It does run when nothing was typed.
        control->gravaCampo();
        if (control->OnExit)
            control->OnExit(control);
    });
}

// The flag must drop on both paths: left set after a failed write, it would make mostraCampo
// return early from then on. The exception goes on to the caller, which therefore keeps m_typed
// set and can try the write again.
static void atribuiCampo(bool& showing, db::Field field, const QVariant& value) {
    showing = true;
    try {
        field.setValue(value);
    } catch (...) {
        showing = false;
        throw;
    }
    showing = false;
}

TDBEdit::TDBEdit(QWidget* parent) : QLineEdit(parent) {
    // textEdited fires for user edits but not for setText, so showing a field does not count as
    // typing.
    connect(this, &QLineEdit::textEdited, this, [this] { m_typed = true; });
}

void TDBEdit::setDataField(db::DataSet* dataSet, const QString& field) { vincula(this, m_ds, m_field, dataSet, field); }

void TDBEdit::mostraCampo() {
    if (m_showing)
        return;
    m_typed = false;
    if (!m_ds || !m_ds->active() || m_ds->fieldIndex(m_field) < 0 ||
        (m_ds->isEmpty() && m_ds->state() != db::DataSet::State::Insert)) {
        setText(QString());
        return;
    }
    const db::Field f = m_ds->fieldByName(m_field);
    setText(textoDoValor(f.value(), f.type()));
    // A value longer than the edit is shown from its beginning.
    setCursorPosition(0);
}

void TDBEdit::gravaCampo() {
    if (!m_typed || !m_ds || !m_ds->active() || m_ds->fieldIndex(m_field) < 0)
        return;
    db::Field f = m_ds->fieldByName(m_field);
    // Conversion comes before the write, so text that is not a value throws with the field
    // untouched and m_typed still set.
    const QVariant value = valorDoTexto(text(), f.type());
    atribuiCampo(m_showing, f, value);
    m_typed = false;
}

void TDBEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    saiDoCampo(this);
}

void TDBEdit::keyPressEvent(QKeyEvent* event) {
    // Escape with typing pending only restores the field's value and stops here; otherwise the key
    // takes its usual way through QLineEdit.
    if (event->key() == Qt::Key_Escape && m_typed) {
        mostraCampo();
        return;
    }
    QLineEdit::keyPressEvent(event);
}


TDBCheckBox::TDBCheckBox(const QString& caption, QWidget* parent) : QCheckBox(caption, parent) {}

void TDBCheckBox::setDataField(db::DataSet* dataSet, const QString& field) { vincula(this, m_ds, m_field, dataSet, field); }

void TDBCheckBox::mostraCampo() {
    const bool on = campoVisivel(m_ds, m_field) && m_ds->fieldByName(m_field).asFloat() == 1;
    // Reloading is not a user action, so listeners to the box's own signals must not hear of it.
    const QSignalBlocker block(this);
    setChecked(on);
}

// Replaces Qt's own toggling on a click: returning early leaves the box as it was, which is how a
// read-only box ignores the user.
void TDBCheckBox::nextCheckState() {
    if (m_readOnly || !campoVisivel(m_ds, m_field))
        return;
    ui::guarded([this] {
        // Taken before the write, because the write can signal a reload that already flips the
        // box; reading isChecked afterwards could reverse the choice. If the write throws,
        // setChecked is not reached.
        const bool on = !isChecked();
        m_ds->fieldByName(m_field) = on ? 1.0 : 0.0;
        setChecked(on);
        if (OnClick)
            OnClick(this);
    });
}

TDBMemo::TDBMemo(QWidget* parent) : QPlainTextEdit(parent) {
    // Unlike textEdited, textChanged also fires for setPlainText, so m_showing has to tell a
    // reload from typing.
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_showing)
            m_typed = true;
    });
}

void TDBMemo::setDataField(db::DataSet* dataSet, const QString& field) { vincula(this, m_ds, m_field, dataSet, field); }

void TDBMemo::mostraCampo() {
    if (m_showing)
        return;
    m_showing = true;
    setPlainText(campoVisivel(m_ds, m_field) ? m_ds->fieldByName(m_field).asString() : QString());
    m_showing = false;
    m_typed = false;
}

void TDBMemo::gravaCampo() {
    if (!m_typed || isReadOnly() || !campoVisivel(m_ds, m_field))
        return;
    const QString text = toPlainText();
    // An emptied memo stores null rather than an empty string; blanks and line breaks are kept as
    // typed.
    atribuiCampo(m_showing, m_ds->fieldByName(m_field), text.isEmpty() ? QVariant() : QVariant(text));
    m_typed = false;
}

void TDBMemo::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    saiDoCampo(this);
}

TDBRadioGroup::TDBRadioGroup(const QString& title, QWidget* parent) : QGroupBox(title, parent) { new QGridLayout(this); }

void TDBRadioGroup::setDataField(db::DataSet* dataSet, const QString& field) { vincula(this, m_ds, m_field, dataSet, field); }

void TDBRadioGroup::setItems(const QList<std::pair<QString, QVariant>>& items) {
    qDeleteAll(m_buttons);
    m_buttons.clear();
    m_values.clear();
    auto* grid = static_cast<QGridLayout*>(layout());
    // At least one column, since the count divides below. With 3 columns, index 4 goes to row 1,
    // column 1. The count is read here, so setColumns has to come before setItems.
    const int columns = std::max(1, m_columns);
    for (const auto& [caption, value] : items) {
        auto* b = new QRadioButton(caption, this);
        const int index = int(m_buttons.size());
        grid->addWidget(b, index / columns, index % columns);
        // clicked is not emitted by setChecked, so mostraCampo cannot set off a write.
        connect(b, &QRadioButton::clicked, this, [this, index] { escolhe(index); });
        m_buttons.append(b);
        m_values.append(value);
    }
    mostraCampo();
}

int TDBRadioGroup::itemIndex() const {
    for (int i = 0; i < m_buttons.size(); ++i)
        if (m_buttons[i]->isChecked())
            return i;
    return -1;
}

void TDBRadioGroup::mostraCampo() {
    if (m_showing)
        return;
    // Values are compared by their text, so a number and its equal in another variant type can
    // match. Empty text, from a null or unavailable field, checks no button.
    const QString current = campoVisivel(m_ds, m_field) ? db::valueText(m_ds->fieldByName(m_field).value()) : QString();
    for (int i = 0; i < m_buttons.size(); ++i) {
        // Exclusive buttons cannot all be cleared while exclusive.
        m_buttons[i]->setAutoExclusive(false);
        const QSignalBlocker block(m_buttons[i]);
        m_buttons[i]->setChecked(!current.isEmpty() && db::valueText(m_values[i]) == current);
        m_buttons[i]->setAutoExclusive(true);
    }
}

void TDBRadioGroup::escolhe(int index) {
    if (!campoVisivel(m_ds, m_field)) {
        // Qt has already checked the clicked button by now; with no field to write to, the reload
        // takes that mark away.
        mostraCampo();
        return;
    }
    ui::guarded([&] {
        const QVariant v = m_values.value(index);
        // Choosing the value the field already has writes nothing, so the record is not changed
        // for it; OnChange still runs.
        if (db::valueText(m_ds->fieldByName(m_field).value()) != db::valueText(v)) {
            m_showing = true;
            try {
                m_ds->fieldByName(m_field) = v;
            } catch (...) {
                // The flag is cleared first, or mostraCampo would return at once and leave the
                // refused choice checked.
                m_showing = false;
                mostraCampo();
                throw;
            }
            m_showing = false;
        }
        if (OnChange)
            OnChange(this);
    });
}

} // namespace qelta::framework
