#pragma once

#include <QDateTime>
#include <QString>

namespace qelta::db {

// Database dates carry no time zone: they are the plant's wall-clock time with whole seconds.
// In memory they are QDateTime values marked Qt::UTC as a neutral zone, so no daylight-saving rule
// can shift or invalidate them; naiveNow() gives the local wall clock in the same form.

QDateTime naive(const QDateTime& any);
QDateTime naive(const QDate& date, const QTime& time = QTime(0, 0));
QDateTime naiveNow();

// Canonical database text "YYYY-MM-DD HH:MM:SS" (SQLite storage, PostgreSQL literals).
QString toDbText(const QDateTime& value);
// Parses the canonical text and its date-only form; returns an invalid value otherwise.
QDateTime fromDbText(const QString& text);
bool looksLikeDbDate(const QString& text);

// The library's display format: "dd/mm/yyyy", plus " hh:nn:ss" when the value has a time.
QString toDisplayText(const QDateTime& value);

// The plant's production day: today, or yesterday while the clock ("HH:MM") is before the
// company's start of the day.
QDate diaProducao(const QDateTime& agora, const QString& horaInicioDia);

// Difference in whole seconds, b - a.
qint64 secondsBetween(const QDateTime& a, const QDateTime& b);

} // namespace qelta::db
