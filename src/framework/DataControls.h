#pragma once

#include "platform/db/DataSet.h"

#include <QLineEdit>
#include <QPointer>
#include <functional>

namespace qelta::framework {

// A line edit bound to a field of a data set's current record. It shows the field as the
// record changes; what the user types goes into the field when the edit loses the focus (or on
// Enter). OnExit is the field's leave check, run after the value went in.
class TDBEdit : public QLineEdit {
    Q_OBJECT
public:
    using ExitHandler = std::function<void(QWidget* sender)>;

    explicit TDBEdit(QWidget* parent = nullptr);

    void setDataField(db::DataSet* dataSet, const QString& field);
    db::DataSet* dataSet() const { return m_ds; }
    const QString& dataField() const { return m_field; }

    ExitHandler OnExit;

    // Writes the typed text into the field (when it changed); throws db::UserError when the
    // text is not a value of the field's type.
    void gravaCampo();
    // Shows the field's current value, dropping what was typed.
    void mostraCampo();

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPointer<db::DataSet> m_ds;
    QString m_field;
    bool m_typed = false;
    bool m_showing = false;
};

// The text of a value as an edit shows it and the value a typed text stands for, by field type:
// numbers with a decimal comma ("1234,5"; "1.234,5" also accepted), dates as "dd/mm/yyyy"
// (with " hh:nn:ss" when there is a time). Empty text is null. Throws db::UserError for a text
// that is not a value of the type.
QString textoDoValor(const QVariant& value, db::FieldType type);
QVariant valorDoTexto(const QString& text, db::FieldType type);

} // namespace qelta::framework
