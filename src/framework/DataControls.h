#pragma once

#include "platform/db/DataSet.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <functional>

class QRadioButton;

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

// A check box bound to a 1/0 field: checked exactly when the field is 1 (null reads as 0).
// A click writes 1 or 0 into the field at once (a record being browsed goes into edit) and
// then runs OnClick. A read-only box shows the field and ignores the user.
class TDBCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit TDBCheckBox(const QString& caption, QWidget* parent = nullptr);

    void setDataField(db::DataSet* dataSet, const QString& field);
    const QString& dataField() const { return m_field; }
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool isReadOnly() const { return m_readOnly; }
    void mostraCampo();

    std::function<void(TDBCheckBox* sender)> OnClick;

protected:
    void nextCheckState() override;

private:
    QPointer<db::DataSet> m_ds;
    QString m_field;
    bool m_readOnly = false;
};

// A multi-line text bound to a text field; what was typed goes into the field when the memo
// loses the focus, then OnExit runs.
class TDBMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TDBMemo(QWidget* parent = nullptr);

    void setDataField(db::DataSet* dataSet, const QString& field);
    const QString& dataField() const { return m_field; }
    void gravaCampo();
    void mostraCampo();

    std::function<void(QWidget* sender)> OnExit;

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    QPointer<db::DataSet> m_ds;
    QString m_field;
    bool m_typed = false;
    bool m_showing = false;
};

// A group of radio buttons laid out in columns, each standing for a value of a field. The
// button of the field's value is checked (none when the value is not offered); choosing a
// button writes its value into the field at once and then runs OnChange.
class TDBRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit TDBRadioGroup(const QString& title, QWidget* parent = nullptr);

    void setDataField(db::DataSet* dataSet, const QString& field);
    const QString& dataField() const { return m_field; }
    // Replaces the choices (caption, value) and reshows the field.
    void setItems(const QList<std::pair<QString, QVariant>>& items);
    void setColumns(int columns) { m_columns = columns; }
    int count() const { return int(m_buttons.size()); }
    QRadioButton* button(int index) const { return m_buttons.value(index); }
    QVariant value(int index) const { return m_values.value(index); }
    // The index of the checked button; -1 when none.
    int itemIndex() const;
    void mostraCampo();

    std::function<void(TDBRadioGroup* sender)> OnChange;

private:
    void escolhe(int index);
    QPointer<db::DataSet> m_ds;
    QString m_field;
    int m_columns = 1;
    QList<QRadioButton*> m_buttons;
    QList<QVariant> m_values;
    bool m_showing = false;
};

// The text of a value as an edit shows it and the value a typed text stands for, by field type:
// numbers with a decimal comma ("1234,5"; "1.234,5" also accepted), dates as "dd/mm/yyyy"
// (with " hh:nn:ss" when there is a time). Empty text is null. Throws db::UserError for a text
// that is not a value of the type.
QString textoDoValor(const QVariant& value, db::FieldType type);
QVariant valorDoTexto(const QString& text, db::FieldType type);

} // namespace qelta::framework
