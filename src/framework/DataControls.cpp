#include "framework/DataControls.h"

#include "platform/db/DbError.h"
#include "platform/text/Format.h"
#include "platform/ui/ErrorBoundary.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QRegularExpression>

namespace qelta::framework {

QString textoDoValor(const QVariant& value, db::FieldType type) {
    if (!value.isValid() || value.isNull())
        return {};
    if (type == db::FieldType::Number || value.typeId() == QMetaType::Double)
        return text::formatFloat(QString(), value.toDouble());
    if (type == db::FieldType::DateTime || value.typeId() == QMetaType::QDateTime) {
        const QDateTime d = value.toDateTime();
        return d.time() == QTime(0, 0) ? d.toString(QStringLiteral("dd/MM/yyyy"))
                                       : d.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    }
    return value.toString();
}

QVariant valorDoTexto(const QString& typed, db::FieldType type) {
    const QString text = type == db::FieldType::Text ? typed : typed.trimmed();
    if (text.isEmpty())
        return {};
    if (type == db::FieldType::Number) {
        // The plant writes a decimal comma; with a comma present, dots group thousands.
        static const QRegularExpression number(QStringLiteral(R"(^[+-]?(\d{1,3}(\.\d{3})+|\d+)(,\d+)?$|^[+-]?\d*\.?\d+$)"));
        if (!number.match(text).hasMatch())
            throw db::UserError(QStringLiteral("\"%1\" não é um número válido.").arg(text));
        QString plain = text;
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

TDBEdit::TDBEdit(QWidget* parent) : QLineEdit(parent) {
    connect(this, &QLineEdit::textEdited, this, [this] { m_typed = true; });
}

void TDBEdit::setDataField(db::DataSet* dataSet, const QString& field) {
    if (m_ds)
        disconnect(m_ds, nullptr, this, nullptr);
    m_ds = dataSet;
    m_field = field;
    if (m_ds) {
        connect(m_ds, &db::DataSet::currentChanged, this, &TDBEdit::mostraCampo);
        connect(m_ds, &db::DataSet::rowChanged, this, &TDBEdit::mostraCampo);
        connect(m_ds, &db::DataSet::rowsChanged, this, &TDBEdit::mostraCampo);
        connect(m_ds, &db::DataSet::stateChanged, this, &TDBEdit::mostraCampo);
    }
    mostraCampo();
}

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
    setCursorPosition(0);
}

void TDBEdit::gravaCampo() {
    if (!m_typed || !m_ds || !m_ds->active() || m_ds->fieldIndex(m_field) < 0)
        return;
    db::Field f = m_ds->fieldByName(m_field);
    const QVariant value = valorDoTexto(text(), f.type());
    // The assignment reshows the field through the data set's signals; the text stays as typed
    // until it went in.
    m_showing = true;
    try {
        f.setValue(value);
    } catch (...) {
        m_showing = false;
        throw;
    }
    m_showing = false;
    m_typed = false;
}

void TDBEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    ui::guarded([this] {
        gravaCampo();
        if (OnExit)
            OnExit(this);
    });
}

void TDBEdit::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && m_typed) {
        mostraCampo();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

} // namespace qelta::framework
