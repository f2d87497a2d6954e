/*
 * Keeps the rows of a query in memory under a cursor, lets one record at a time be edited and
 * sends changes back through the statements in updateSql. open() and openLocal() load rows through
 * carrega(); edit() and insert() then fill m_buffer, which fields read through currentValue() and
 * write through assign() until post() stores it in m_rows or cancel() drops it. Rows carry their
 * original values and a status, from which pending work is known. Changes reach the database at
 * post() and remove() when applyOnPost is set and a statement exists, or together in
 * applyUpdates().
 */
#include "platform/db/DataSet.h"

#include "platform/db/Database.h"
#include "platform/db/DateTime.h"
#include "platform/db/DbError.h"
#include "platform/text/Format.h"

namespace qelta::db {

namespace {

// Converts an assigned value to the column's type. Blank text becomes null for numbers and dates;
// text that cannot be read throws UserError before assign() has changed the buffer.
QVariant coerce(const QVariant& raw, FieldType type, const QString& fieldName) {
    QVariant v = normalized(raw);
    if (!v.isValid())
        return v;
    if (type == FieldType::Number && typeOf(v) == FieldType::Text) {
        const QString t = v.toString().trimmed();
        if (t.isEmpty())
            return {};
        bool ok = false;
        double d = t.toDouble(&ok);
        // The plain reading failed, so the text is taken as Brazilian notation: "1.234,56" loses
        // its dots and becomes 1234.56.
        if (!ok)
            d = QString(t)
                    .replace(QLatin1Char('.'), QString())
                    .replace(QLatin1Char(','), QLatin1Char('.'))
                    .toDouble(&ok);
        if (!ok)
            throw UserError(QStringLiteral("'%1' não é um valor válido para o campo %2").arg(t, fieldName));
        return d;
    }
    if (type == FieldType::DateTime && typeOf(v) == FieldType::Text) {
        const QString t = v.toString().trimmed();
        if (t.isEmpty())
            return {};
        QDateTime dt = fromDbText(t);
        // The database's own notation is tried before the one shown to users.
        if (!dt.isValid())
            dt = text::parseDisplayDate(t);
        if (!dt.isValid())
            throw UserError(QStringLiteral("'%1' não é uma data válida para o campo %2").arg(t, fieldName));
        return dt;
    }
    if (type == FieldType::Text && typeOf(v) != FieldType::Text)
        return valueText(v);
    // Whatever no rule above covers passes unchanged, such as text for a column whose type is
    // still Unknown.
    return v;
}

} // namespace

// ---- Field ------------------------------------------------------------------------------

const QString& Field::name() const {
    return m_ds->m_columns[m_index].name;
}
FieldType Field::type() const {
    return m_ds->m_columns[m_index].type;
}
QVariant Field::value() const {
    return m_ds->currentValue(m_index);
}

QVariant Field::oldValue() const {
    // A record being inserted has no earlier value, nor has an empty set, whose cursor is -1.
    if (m_ds->m_state == DataSet::State::Insert || m_ds->m_cursor < 0)
        return {};
    return m_ds->m_rows[m_ds->m_cursor].original.value(m_index);
}

QString Field::asString() const {
    return valueText(value());
}
double Field::asFloat() const {
    return value().toDouble();
}
qint64 Field::asInteger() const {
    // Rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3. Null gives 0.
    return qint64(std::llround(value().toDouble()));
}
QDateTime Field::asDateTime() const {
    return value().toDateTime();
}

bool Field::modified() const {
    // Outside an edit m_assigned is empty and nothing counts as modified, even if the row still
    // awaits applyUpdates().
    const bool editing = m_ds->m_state == DataSet::State::Edit || m_ds->m_state == DataSet::State::Insert;
    return editing && m_ds->m_assigned.value(m_index);
}

void Field::setValue(const QVariant& v) {
    m_ds->assign(m_index, v);
}

// ---- DataSet ----------------------------------------------------------------------------

DataSet::DataSet(Connection& connection, QObject* parent) : QObject(parent), m_connection(&connection) {}

DataSet::DataSet(ConnectionSource source, QObject* parent) : QObject(parent), m_source(std::move(source)) {}

DataSet::DataSet(Database& database, QObject* parent)
    : QObject(parent), m_source([&database]() -> Connection& { return database.connection(); }) {
    // Rows are dropped when the database announces that it is closing. The lambda above holds a
    // reference, so the Database must outlive any use of this data set's connection.
    connect(&database, &Database::closing, this, &DataSet::close);
}

DataSet::~DataSet() = default;

Connection& DataSet::connection() const {
    // The source is asked at each use and the result is not kept, so a connection replaced by its
    // owner is picked up by the next statement.
    return m_source ? m_source() : *m_connection;
}

void DataSet::setSql(const QStringList& lines) {
    // The loaded rows belong to the old statement, so they go before the text and its parameters
    // change.
    close();
    m_sql = lines;
    m_params.reshape(parameterNames(sqlText()));
}

Param& DataSet::paramByName(const QString& name) {
    for (int i = 0; i < m_params.size(); ++i)
        if (m_params.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return m_params.at(i);
    throw UserError(QStringLiteral("Parâmetro '%1' não encontrado").arg(name));
}

void DataSet::open() {
    if (active())
        return;
    if (beforeOpen)
        beforeOpen(*this);
    // If the statement throws, nothing has been loaded and the data set stays closed.
    ResultSet rs = connection().execute(sqlText(), m_params);
    carrega(std::move(rs));
}

void DataSet::openLocal(const QVector<Column>& columns) {
    close();
    if (beforeOpen)
        beforeOpen(*this);
    // A result with columns and no rows gives a data set that is filled by inserts, without
    // running any query.
    ResultSet empty;
    empty.columns = columns;
    carrega(std::move(empty));
}

void DataSet::carrega(ResultSet rs) {
    m_columns = std::move(rs.columns);
    m_rows.clear();
    m_rows.reserve(rs.rows.size());
    // Both copies start equal; edits change the first, and the second stays as the reference for
    // OLD_ parameters and cancelUpdates().
    for (auto& values : rs.rows)
        m_rows.append(Row{values, values, RowStatus::Unchanged});
    m_deleted.clear();
    // An empty result has cursor -1 and is at both ends at once, so a loop that runs until the end
    // does not start.
    m_cursor = m_rows.isEmpty() ? -1 : 0;
    m_bof = true;
    m_eof = m_rows.isEmpty();
    setState(State::Browse);
    emit opened();
    emit rowsChanged();
    if (afterOpen)
        afterOpen(*this);
    scrolled();
}

void DataSet::close() {
    if (!active())
        return;
    // The handler can still read the rows here. Afterwards an open edit and any pending updates
    // are discarded, not written.
    if (beforeClose)
        beforeClose(*this);
    m_rows.clear();
    m_deleted.clear();
    m_columns.clear();
    m_buffer.clear();
    m_assigned.clear();
    m_cursor = -1;
    m_eof = m_bof = true;
    setState(State::Inactive);
    emit closed();
    emit rowsChanged();
    if (afterClose)
        afterClose(*this);
}

void DataSet::refresh() {
    // The place is restored by position, not by key, so after rows were added or removed elsewhere
    // it may be another record. If the result is now too short, the cursor stays on the first row.
    const int row = m_cursor;
    close();
    open();
    if (row > 0 && row < recordCount())
        moveTo(row);
}

qint64 DataSet::execSql() {
    // Leaves the loaded rows and the state alone; use it for statements that return no rows.
    return connection().execute(sqlText(), m_params).rowsAffected;
}

void DataSet::setState(State s) {
    if (m_state == s)
        return;
    m_state = s;
    emit stateChanged(s);
}

void DataSet::scrolled() {
    emit currentChanged(m_cursor);
    if (afterScroll)
        afterScroll(*this);
}

void DataSet::checkBrowse(const char* action) const {
    // Despite the name, Edit and Insert also pass; just a closed data set is refused.
    if (!active())
        throw UserError(
            QStringLiteral("Não é possível %1: o conjunto de dados está fechado").arg(QLatin1String(action)));
}

void DataSet::first() {
    // The buffer belongs to the current row, so it must be stored before the cursor moves. When
    // post() throws, the cursor stays and the edit remains open, here and in the other moves.
    if (m_state == State::Edit || m_state == State::Insert)
        post();
    m_cursor = m_rows.isEmpty() ? -1 : 0;
    m_bof = true;
    m_eof = m_rows.isEmpty();
    scrolled();
}

void DataSet::last() {
    if (m_state == State::Edit || m_state == State::Insert)
        post();
    // For an empty set this gives -1, the same mark first() uses.
    m_cursor = int(m_rows.size()) - 1;
    m_eof = true;
    m_bof = m_rows.isEmpty();
    scrolled();
}

void DataSet::next() {
    if (m_state == State::Edit || m_state == State::Insert)
        post();
    if (m_cursor + 1 < m_rows.size()) {
        ++m_cursor;
        m_bof = false;
        m_eof = false;
        scrolled();
    } else {
        // The cursor stays on the last row and no scroll is announced; the end mark alone changes.
        // With two rows, the first next() reaches row 1 and the second sets the end.
        m_eof = true;
    }
}

void DataSet::prior() {
    if (m_state == State::Edit || m_state == State::Insert)
        post();
    if (m_cursor > 0) {
        --m_cursor;
        m_eof = false;
        m_bof = false;
        scrolled();
    } else {
        // As at the end in next(): the first row stays current and no scroll is announced.
        m_bof = true;
    }
}

void DataSet::moveTo(int row) {
    // Tested before the pending edit is posted, so a row out of range has no effect at all.
    if (row < 0 || row >= m_rows.size())
        return;
    if (m_state == State::Edit || m_state == State::Insert)
        post();
    m_cursor = row;
    m_bof = row == 0;
    m_eof = false;
    scrolled();
}

bool DataSet::locate(const QString& field, const QVariant& value) {
    const int c = fieldIndex(field);
    if (c < 0)
        return false;
    const QString wanted = valueText(value);
    for (int r = 0; r < m_rows.size(); ++r) {
        // Compared as text, so a number matches its written form. The validity test keeps null
        // apart from an empty string, whose texts are equal.
        if (valueText(m_rows[r].values[c]) == wanted && m_rows[r].values[c].isValid() == value.isValid()) {
            moveTo(r);
            return true;
        }
    }
    return false;
}

int DataSet::fieldIndex(const QString& name) const {
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

Field DataSet::fieldByName(const QString& name) {
    const int i = fieldIndex(name);
    if (i < 0)
        throw UserError(QStringLiteral("Campo '%1' não encontrado").arg(name));
    return Field(this, i);
}

QVariant DataSet::value(int row, int column) const {
    // While inserting, the new record appears as one extra row at the end: with three stored rows,
    // row 3 reads the buffer.
    if ((m_state == State::Edit && row == m_cursor) || (m_state == State::Insert && row == m_rows.size()))
        return m_buffer.value(column);
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= m_columns.size())
        return {};
    return m_rows[row].values[column];
}

const QVariant& DataSet::currentValue(int column) const {
    // The function returns a reference, so a null that outlives the call is needed for an empty
    // set.
    static const QVariant null;
    if (m_state == State::Edit || m_state == State::Insert)
        return m_buffer[column];
    if (m_cursor < 0)
        return null;
    return m_rows[m_cursor].values[column];
}

void DataSet::assign(int column, const QVariant& raw) {
    checkBrowse("alterar o campo");
    // Assigning to a field starts the edit by itself; on an empty set edit() turns this into an
    // insert.
    if (m_state == State::Browse)
        edit();
    const QString name = m_columns[column].name;
    const QVariant value = coerce(raw, m_columns[column].type, name);
    // Kept so that a refusal by the validation handler can be undone.
    const QVariant previous = m_buffer[column];
    const bool previousAssigned = m_assigned[column];
    m_buffer[column] = value;
    m_assigned[column] = true;
    // The handler reads the new value through the field, since the buffer already holds it. If it
    // throws, the value and its mark return to what they were, but the data set remains in edit
    // state.
    if (auto it = m_onValidate.find(name.toUpper()); it != m_onValidate.end()) {
        try {
            Field f(this, column);
            it.value()(f);
        } catch (...) {
            m_buffer[column] = previous;
            m_assigned[column] = previousAssigned;
            throw;
        }
    }
    // A column of unknown type takes the type of the first non-null value assigned, and coerce()
    // applies it to later ones.
    if (m_columns[column].type == FieldType::Unknown && value.isValid())
        m_columns[column].type = typeOf(value);
    emit rowChanged(m_state == State::Insert ? int(m_rows.size()) : m_cursor);
    // The value is settled by now: an exception from this handler does not take it back.
    if (auto it = m_onChange.find(name.toUpper()); it != m_onChange.end()) {
        Field f(this, column);
        it.value()(f);
    }
}

void DataSet::edit() {
    checkBrowse("editar");
    if (m_state == State::Edit || m_state == State::Insert)
        return;
    // There is no row to change, so the edit becomes a new record.
    if (m_rows.isEmpty()) {
        insert();
        return;
    }
    if (beforeEdit)
        beforeEdit(*this);
    m_buffer = m_rows[m_cursor].values;
    m_assigned = QVector<bool>(m_columns.size(), false);
    setState(State::Edit);
    if (afterEdit)
        afterEdit(*this);
}

void DataSet::insert() {
    checkBrowse("incluir");
    if (m_state == State::Edit || m_state == State::Insert)
        post();
    if (beforeInsert)
        beforeInsert(*this);
    m_buffer = QVector<QVariant>(m_columns.size());
    m_assigned = QVector<bool>(m_columns.size(), false);
    // New records go to the end, where value() shows them while they are being filled in.
    m_insertAt = int(m_rows.size());
    setState(State::Insert);
    emit rowsChanged();
    if (onNewRecord)
        onNewRecord(*this);
    // Defaults set by onNewRecord stay in the buffer, but their marks are cleared so that
    // modified() reports just what is assigned later.
    m_assigned = QVector<bool>(m_columns.size(), false);
    if (afterInsert)
        afterInsert(*this);
}

void DataSet::post() {
    if (m_state != State::Edit && m_state != State::Insert)
        return;
    // Runs before anything is stored, so a handler that throws keeps the record open with its
    // values.
    if (beforePost)
        beforePost(*this);
    Row row;
    if (m_state == State::Edit) {
        // Copying the stored row keeps its original values: after several edits, OLD_ parameters
        // still carry what was last read or written.
        row = m_rows[m_cursor];
        row.values = m_buffer;
        // A row still marked Inserted keeps that status, because the database does not have it yet
        // and it must go through the insert statement.
        if (row.status == RowStatus::Unchanged)
            row.status = RowStatus::Modified;
    } else {
        row = Row{m_buffer, QVector<QVariant>(m_columns.size()), RowStatus::Inserted};
    }
    // Written back first: when the database refuses, the record stays in edit state with the
    // user's values.
    if (applyOnPost && row.status != RowStatus::Unchanged) {
        const QStringList& statement =
            row.status == RowStatus::Inserted ? updateSql.insertSql : updateSql.modifySql;
        // Without a statement the row keeps its status and waits for applyUpdates().
        if (!statement.isEmpty()) {
            writeRow(row, row.status);
            // The database now holds these values, so the next update must be compared with them.
            row.original = row.values;
            row.status = RowStatus::Unchanged;
        }
    }
    if (m_state == State::Edit) {
        m_rows[m_cursor] = row;
    } else {
        m_rows.insert(m_insertAt, row);
        m_cursor = m_insertAt;
    }
    m_buffer.clear();
    m_assigned.clear();
    const bool inserted = m_state == State::Insert;
    setState(State::Browse);
    m_eof = false;
    if (inserted)
        emit rowsChanged();
    else
        emit rowChanged(m_cursor);
    if (afterPost)
        afterPost(*this);
    // An edit stays on its row; an insert moves the cursor to the new one.
    if (inserted)
        scrolled();
}

void DataSet::cancel() {
    if (m_state != State::Edit && m_state != State::Insert)
        return;
    if (beforeCancel)
        beforeCancel(*this);
    const bool inserted = m_state == State::Insert;
    m_buffer.clear();
    m_assigned.clear();
    setState(State::Browse);
    if (inserted)
        emit rowsChanged();
    else
        emit rowChanged(m_cursor);
    if (afterCancel)
        afterCancel(*this);
}

void DataSet::remove() {
    checkBrowse("excluir");
    // The new record exists only in the buffer, so dropping it is enough.
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    if (m_rows.isEmpty() || m_cursor < 0)
        throw UserError(QStringLiteral("Não há registro para excluir"));
    if (beforeDelete)
        beforeDelete(*this);
    const Row row = m_rows[m_cursor];
    // A row marked Inserted was never written, so there is nothing to delete in the database. For
    // others the statement runs now, and if it throws the row is still in place; otherwise the
    // original values and position are kept for applyUpdates() or cancelUpdates().
    if (row.status != RowStatus::Inserted) {
        if (applyOnPost && !updateSql.deleteSql.isEmpty())
            writeDelete(row.original);
        else
            m_deleted.append(PendingDelete{row.original, m_cursor});
    }
    m_buffer.clear();
    m_assigned.clear();
    setState(State::Browse);
    m_rows.remove(m_cursor);
    // Deleting the last of three rows moves the cursor from 2 to 1; deleting the only row gives
    // -1.
    if (m_cursor >= m_rows.size())
        m_cursor = int(m_rows.size()) - 1;
    m_eof = m_rows.isEmpty();
    emit rowsChanged();
    if (afterDelete)
        afterDelete(*this);
    scrolled();
}

Params DataSet::updateParams(const QVector<QVariant>& values, const QVector<QVariant>& original) const {
    Params p;
    for (int c = 0; c < m_columns.size(); ++c) {
        // Each column is offered twice: QTD gives :QTD with the new value and :OLD_QTD with the
        // original, which the statement can use to find the row as it was read.
        p.add(m_columns[c].name, values.value(c), m_columns[c].type);
        p.add(QStringLiteral("OLD_") + m_columns[c].name, original.value(c), m_columns[c].type);
    }
    return p;
}

void DataSet::writeRow(const Row& row, RowStatus status) {
    const QStringList& statement = status == RowStatus::Inserted ? updateSql.insertSql : updateSql.modifySql;
    if (statement.isEmpty())
        return;
    const qint64 rows =
        connection()
            .execute(statement.join(QLatin1Char('\n')), updateParams(row.values, row.original))
            .rowsAffected;
    // Inserts are not checked, having no earlier row to find; a modification that touches none
    // means the record is no longer as it was read.
    if (status != RowStatus::Inserted)
        checkWritten(rows, row.original);
}

void DataSet::writeDelete(const QVector<QVariant>& original) {
    if (updateSql.deleteSql.isEmpty())
        return;
    checkWritten(connection()
                     .execute(updateSql.deleteSql.join(QLatin1Char('\n')), updateParams(original, original))
                     .rowsAffected,
                 original);
}

void DataSet::checkWritten(qint64 rows, const QVector<QVariant>& original) const {
    if (rows > 0)
        return;
    // Zero rows are accepted when the named column held a non-zero number in the original row. An
    // unknown column, a null or a zero leads to the error below.
    if (!updateSql.noRowWhen.isEmpty()) {
        const int column = fieldIndex(updateSql.noRowWhen);
        const QVariant mark = column >= 0 ? original.value(column) : QVariant();
        if (mark.isValid() && !mark.isNull() && mark.toDouble() != 0)
            return;
    }
    throw UserError(kRegistroAlterado);
}

bool DataSet::hasPendingUpdates() const {
    if (!m_deleted.isEmpty())
        return true;
    for (const Row& r : m_rows)
        if (r.status != RowStatus::Unchanged)
            return true;
    return false;
}

void DataSet::applyUpdates(bool markWritten) {
    // An edit still open is stored first, so that it is part of what gets written.
    if (m_state == State::Edit || m_state == State::Insert)
        post();
    // Nothing is marked as written until every statement succeeded, so a caller that rolls
    // back its transaction can apply the same changes again.
    for (const PendingDelete& d : std::as_const(m_deleted))
        writeDelete(d.original);
    // Deletions have already run, so a key they freed can be used again by a row inserted in the
    // same batch.
    for (const Row& r : std::as_const(m_rows))
        if (r.status != RowStatus::Unchanged)
            writeRow(r, r.status);
    // A caller that manages its own transaction passes false and calls commitUpdates() after its
    // commit; if that commit fails, the changes are still pending.
    if (markWritten)
        commitUpdates();
}

void DataSet::commitUpdates() {
    // Runs no statement: it only declares the present values to be the ones in the database.
    m_deleted.clear();
    for (Row& r : m_rows) {
        r.original = r.values;
        r.status = RowStatus::Unchanged;
    }
}

void DataSet::cancelUpdates() {
    // Ends any open edit first, because the rows it refers to are replaced below.
    cancel();
    if (!hasPendingUpdates())
        return;
    // Rebuilt from the originals, without the inserted rows. Positions were noted as each deletion
    // happened, so they are undone from the newest back: from A, B, C, deleting A and then B notes
    // 0 twice; B returns at 0 before C, then A at 0 before B.
    QVector<Row> rows;
    rows.reserve(m_rows.size() + m_deleted.size());
    for (const Row& r : std::as_const(m_rows))
        if (r.status != RowStatus::Inserted)
            rows.append(Row{r.original, r.original, RowStatus::Unchanged});
    // Deleted rows go back where they were, the latest deletion last.
    for (auto d = m_deleted.crbegin(); d != m_deleted.crend(); ++d)
        rows.insert(std::clamp<qsizetype>(d->position, 0, rows.size()),
                    Row{d->original, d->original, RowStatus::Unchanged});
    m_rows = std::move(rows);
    m_deleted.clear();
    // The row count may have changed, so the cursor is brought back into range; it keeps its
    // position, not its record.
    m_cursor = m_rows.isEmpty() ? -1 : std::clamp(m_cursor, 0, int(m_rows.size()) - 1);
    m_bof = m_cursor <= 0;
    m_eof = m_rows.isEmpty();
    emit rowsChanged();
    scrolled();
}

void DataSet::setOnChange(const QString& field, FieldEvent handler) {
    // Stored under the upper-case name, the form assign() looks up, so the case used here does not
    // matter.
    m_onChange.insert(field.toUpper(), std::move(handler));
}

void DataSet::setOnValidate(const QString& field, FieldEvent handler) {
    m_onValidate.insert(field.toUpper(), std::move(handler));
}

void DataSet::setDisplayFormat(const QString& field, const QString& format) {
    m_formats.insert(field.toUpper(), format);
}

QString DataSet::displayFormat(int column) const {
    if (column < 0 || column >= m_columns.size())
        return {};
    return m_formats.value(m_columns[column].name.toUpper());
}

QString DataSet::displayText(int row, int column) const {
    const QVariant v = value(row, column);
    // Null shows as blank, not as 0 or an empty date.
    if (!v.isValid())
        return {};
    const QString fmt = displayFormat(column);
    // Chosen by the value's own type and not the column's, so a column of unknown type is still
    // formatted. A display format has no effect on text.
    switch (typeOf(v)) {
    case FieldType::Number:
        return fmt.isEmpty() ? text::formatFloat(QString(), v.toDouble())
                             : text::formatFloat(fmt, v.toDouble());
    case FieldType::DateTime:
        return fmt.isEmpty() ? toDisplayText(v.toDateTime()) : text::formatDateTime(fmt, v.toDateTime());
    default:
        return valueText(v);
    }
}

} // namespace qelta::db
