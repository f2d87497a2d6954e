/*
 * Converts between date values, database text and display text, and does the date arithmetic that
 * depends on the plant's clock. Values pass through naive(), which keeps the clock reading, drops
 * the milliseconds and relabels the zone without converting. Parsing checks the fixed positions of
 * the separators first and the digits and calendar ranges afterwards.
 */
#include "platform/db/DateTime.h"

#include <QTimeZone>

namespace qelta::db {

QDateTime naive(const QDateTime& any) {
    if (!any.isValid())
        return {};
    QTime t = any.time();
    // 14:30:05.900 local time becomes 14:30:05 marked UTC; the hour does not shift.
    return QDateTime(any.date(), QTime(t.hour(), t.minute(), t.second()), Qt::UTC);
}

QDateTime naive(const QDate& date, const QTime& time) {
    return QDateTime(date, QTime(time.hour(), time.minute(), time.second()), Qt::UTC);
}

QDateTime naiveNow() { return naive(QDateTime::currentDateTime()); }

QString toDbText(const QDateTime& value) { return value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

// The caller must have checked the length. ok is only ever set to false, so several calls can
// share one flag.
static int digits(const QString& s, int pos, int n, bool& ok) {
    int v = 0;
    for (int i = pos; i < pos + n; ++i) {
        QChar c = s.at(i);
        if (c < u'0' || c > u'9') {
            ok = false;
            return 0;
        }
        v = v * 10 + (c.unicode() - u'0');
    }
    return v;
}

QDateTime fromDbText(const QString& text) {
    // Accepts "YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS" and PostgreSQL's fractional seconds.
    if (text.size() < 10 || text.at(4) != u'-' || text.at(7) != u'-')
        return {};
    bool ok = true;
    QDate d(digits(text, 0, 4, ok), digits(text, 5, 2, ok), digits(text, 8, 2, ok));
    if (!ok || !d.isValid())
        return {};
    if (text.size() == 10)
        return naive(d);
    if (text.size() < 19 || (text.at(10) != u' ' && text.at(10) != u'T') || text.at(13) != u':' ||
        text.at(16) != u':')
        return {};
    QTime t(digits(text, 11, 2, ok), digits(text, 14, 2, ok), digits(text, 17, 2, ok));
    if (!ok || !t.isValid())
        return {};
    // Whatever follows the dot is dropped unread, so a fraction never rounds the seconds up.
    if (text.size() > 19 && text.at(19) != u'.')
        return {};
    return naive(d, t);
}

bool looksLikeDbDate(const QString& text) {
    // The exact lengths leave out text with fractional seconds, which fromDbText() accepts.
    return (text.size() == 19 || text.size() == 10) && fromDbText(text).isValid();
}

QString toDisplayText(const QDateTime& value) {
    if (!value.isValid())
        return {};
    if (value.time() == QTime(0, 0))
        return value.toString(QStringLiteral("dd/MM/yyyy"));
    return value.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

QDate diaProducao(const QDateTime& agora, const QString& horaInicioDia) {
    const QString h = horaInicioDia.trimmed();
    // This compares text, so the start needs a two-digit hour. With "06:00", 05:59 belongs to the
    // day before and 06:00 to the same day; an empty start gives the calendar date.
    if (!h.isEmpty() && agora.toString(QStringLiteral("HH:mm")) < h)
        return agora.date().addDays(-1);
    return agora.date();
}

qint64 secondsBetween(const QDateTime& a, const QDateTime& b) { return naive(a).secsTo(naive(b)); }

} // namespace qelta::db
