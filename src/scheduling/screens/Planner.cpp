/*
 * Draws the rows of a data set as tiles on a calendar of day columns and lanes, and stores a new
 * start date when a tile is dragged to another day. rebuild() reads the rows into m_tiles, indexed
 * by data set row, and m_byDay, which lists the rows of each day by lane; painting and hit tests
 * work from these two. Signals of the data set drive the updates: changed rows rebuild the whole,
 * one changed row moves its own tile. Horizontal positions are day index times day width minus the
 * scroll value, so m_firstDay, m_days and the scroll bars must change together.
 */
#include "scheduling/screens/Planner.h"

#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/DateTime.h"
#include "platform/db/Values.h"
#include "platform/ui/ErrorBoundary.h"

#include <QActionGroup>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTextLayout>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <optional>

namespace qelta::scheduling {

namespace {

// Look of the grid.
const QColor kBody(0xFF, 0xFF, 0xFF);
const QColor kWeekend(0xF4, 0xF6, 0xF9);
const QColor kGridLine(0xE1, 0xE5, 0xEB);
const QColor kLaneLine(0xF0, 0xF2, 0xF5);
const QColor kWeekLine(0xA7, 0xB1, 0xBE);
const QColor kHeader(0xE8, 0xEC, 0xF1);
const QColor kHeaderToday(0xD2, 0xE2, 0xF7);
const QColor kHeaderText(0x25, 0x2E, 0x3A);
const QColor kTileBackground(0xEC, 0xEF, 0xF3);
const QColor kTileText(0x1A, 0x1A, 0x1A);
const QColor kSelection(0x1F, 0x5F, 0xBF);

// Board colours.
const QColor kMotherText(0xFF, 0x8F, 0x20);
const QColor kReleased(0xFF, 0xFF, 0x80);
const QColor kProcessed(0xCF, 0xFB, 0xC8);
const QColor kGreen(0x00, 0x80, 0x00);
const QColor kBlue(0x00, 0x00, 0xFF);
const QColor kBlack(0x00, 0x00, 0x00);
const QColor kRed(0xFF, 0x00, 0x00);
const QColor kGray(0x80, 0x80, 0x80);

const int kTileMargin = 2;

// Reduces a stored start value to its calendar day whether it arrives as date-time, date or
// database text. Other types, null included, give an invalid date, and the row then gets no tile.
QDate dayOf(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::QDateTime:
        return v.toDateTime().date();
    case QMetaType::QDate:
        return v.toDate();
    case QMetaType::QString:
        return db::fromDbText(v.toString()).date();
    default:
        return {};
    }
}

bool isSet(const QVariant& v) {
    return !db::valueText(v).trimmed().isEmpty();
}

// Sets a data set's flag for the lifetime of the guard.
class FlagGuard {
public:
    FlagGuard(bool& flag, bool value) : m_flag(flag), m_saved(flag) { m_flag = value; }
    // Restoring in the destructor also covers an exception, so a failed store does not leave the
    // data set in the temporary mode.
    ~FlagGuard() { m_flag = m_saved; }
    FlagGuard(const FlagGuard&) = delete;
    FlagGuard& operator=(const FlagGuard&) = delete;

private:
    bool& m_flag;
    bool m_saved;
};

} // namespace

// The first matching rule decides: mother order, then released order, then the grey bold look for
// what remains. A released, unprocessed order without DATA_FECHAMENTO and with SITUACAO P becomes
// bold red on yellow; once processed it turns to plain red on green. A closing date overrides the
// SITUACAO colours, and an unlisted SITUACAO leaves the text colour at its default.
TileStyle estiloProgramacao(const db::DataSet& ds, int row) {
    const auto value = [&](const char* name) { return ds.value(row, ds.fieldIndex(QLatin1String(name))); };
    TileStyle s;
    s.pointSize = 7;
    if (value("TABELA_MAE").toDouble() == 1) {
        s.text = kMotherText;
        s.bold = true;
        return s;
    }
    // Compared as text, as the board does: only a stored 0 is "not released".
    if (db::valueText(value("LIBERADO")) != QLatin1String("0")) {
        const bool processado = value("PROCESSADO").toDouble() == 1;
        s.background = processado ? kProcessed : kReleased;
        s.bold = !processado;
        if (isSet(value("DATA_FECHAMENTO"))) {
            s.text = kGreen;
        } else {
            const QString situacao = db::valueText(value("SITUACAO"));
            if (situacao == QLatin1String("A"))
                s.text = kBlue;
            else if (situacao == QLatin1String("C"))
                s.text = kBlack;
            else if (situacao == QLatin1String("P"))
                s.text = kRed;
        }
        return s;
    }
    s.text = kGray;
    s.bold = true;
    return s;
}

// ---- TDBPlanner ---------------------------------------------------------------------------

TDBPlanner::TDBPlanner(QWidget* parent) : QWidget(parent), m_firstDay(QDate::currentDate()) {
    setObjectName(QStringLiteral("DBPlanner"));
    setFocusPolicy(Qt::NoFocus);
    // Qt skips erasing the background under this attribute, so paintEvent has to cover the whole
    // widget itself; it starts by filling rect().
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_hbar = new QScrollBar(Qt::Horizontal, this);
    m_vbar = new QScrollBar(Qt::Vertical, this);
    for (QScrollBar* bar : {m_hbar, m_vbar}) {
        bar->setFocusPolicy(Qt::NoFocus);
        connect(bar, &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
    }
    // paintEvent and rowAt index m_byDay by day, so it needs one entry per day even before the
    // first rebuild.
    m_byDay.resize(m_days);
    updateScrollBars();
}

TDBPlanner::~TDBPlanner() = default;

QSize TDBPlanner::sizeHint() const {
    return {1180, 560};
}

// ---- binding ------------------------------------------------------------------------------

void TDBPlanner::setDataSet(db::DataSet* ds) {
    if (m_ds == ds)
        return;
    // Dropping the old set's connections first keeps its signals from updating tiles that by then
    // belong to the new set.
    if (m_ds)
        disconnect(m_ds, nullptr, this, nullptr);
    m_ds = ds;
    if (ds) {
        // Opening and closing also report their rows as changed: that one signal re-reads them.
        connect(ds, &db::DataSet::rowsChanged, this, &TDBPlanner::refresh);
        connect(ds, &db::DataSet::rowChanged, this, &TDBPlanner::updateRow);
        connect(ds, &db::DataSet::currentChanged, this, &TDBPlanner::syncCurrent);
        connect(ds, &QObject::destroyed, this, &TDBPlanner::refresh);
    }
    refresh();
}

void TDBPlanner::setStartField(const QString& name) {
    // The field setters rebuild at once because the column indexes are looked up there; they may
    // therefore be called in any order, before or after setDataSet.
    m_startField = name;
    refresh();
}
void TDBPlanner::setEndField(const QString& name) {
    m_endField = name;
    refresh();
}
void TDBPlanner::setKeyField(const QString& name) {
    m_keyField = name;
    refresh();
}
void TDBPlanner::setPositionField(const QString& name) {
    m_positionField = name;
    refresh();
}
void TDBPlanner::setTextField(const QString& name) {
    m_textField = name;
    refresh();
}

void TDBPlanner::setTileStyle(TileStyleHook hook) {
    m_styleHook = std::move(hook);
    // Placement does not depend on the style, so clearing the cached looks is enough; styleOf asks
    // the new hook at the next paint.
    for (const Tile& t : std::as_const(m_tiles))
        t.styled = false;
    update();
}

void TDBPlanner::refresh() {
    rebuild();
}

void TDBPlanner::resolveColumns() {
    // Clearing first means that indexes of a former or closed set cannot survive; a negative index
    // stands for a missing column and is tested before use.
    m_col = {};
    if (!m_ds || !m_ds->active())
        return;
    m_col.start = m_ds->fieldIndex(m_startField);
    m_col.end = m_ds->fieldIndex(m_endField);
    m_col.key = m_ds->fieldIndex(m_keyField);
    m_col.position = m_ds->fieldIndex(m_positionField);
    m_col.text = m_ds->fieldIndex(m_textField);
}

// ---- tiles --------------------------------------------------------------------------------

int TDBPlanner::dayIndexOf(int row) const {
    // Gives the column of a row's start day counted from m_firstDay, or -1 without a usable date
    // or outside the range. With the range starting on the 1st, a start on the 4th gives 3.
    if (m_col.start < 0)
        return -1;
    const QDate day = dayOf(m_ds->value(row, m_col.start));
    if (!day.isValid())
        return -1;
    const qint64 index = m_firstDay.daysTo(day);
    return index >= 0 && index < m_days ? int(index) : -1;
}

// Works out range, tiles, lanes and scroll position afresh. The range must be fixed before
// dayIndexOf is called, because tile days are offsets from m_firstDay, and the columns must be
// resolved before rows are read.
void TDBPlanner::rebuild() {
    // The day at the view's left edge stays there when the range grows to the left.
    const int dw = dayWidth();
    const QDate shown = m_firstDay.isValid() && dw > 0 ? m_firstDay.addDays(m_hbar->value() / dw) : QDate();
    resolveColumns();
    const bool active = m_ds && m_ds->active() && m_col.start >= 0;
    const int rows = active ? m_ds->recordCount() : 0;
    // The range covers every tile of the data set: no loaded order is out of reach.
    QDate first = m_rangeStart.isValid() ? m_rangeStart : m_firstDay;
    // At least kDays days from the anchor are laid out, even for an empty set; rows outside that
    // span then widen it on either side.
    QDate last = (m_anchor.isValid() ? m_anchor : first).addDays(kDays - 1);
    if (active) {
        for (int row = 0; row < rows; ++row) {
            const QDate day = dayOf(m_ds->value(row, m_col.start));
            if (day.isValid()) {
                first = std::min(first, day);
                last = std::max(last, day);
            }
        }
    }
    m_firstDay = first;
    // Both ends count: a range from the 1st to the 10th has 9 days between them and 10 columns.
    m_days = int(first.daysTo(last)) + 1;
    m_byDay = QVector<QVector<int>>(m_days);
    m_tiles = QVector<Tile>(rows);
    for (int row = 0; row < rows; ++row) {
        // Rows without a day keep their entry with day -1, so that m_tiles[row] matches the data
        // set row throughout.
        Tile& t = m_tiles[row];
        t.row = row;
        t.day = dayIndexOf(row);
        if (t.day < 0)
            continue;
        if (m_col.position >= 0)
            t.position = std::clamp(int(m_ds->value(row, m_col.position).toDouble()), 0, kPositions - 1);
        m_byDay[t.day].append(row);
    }
    for (int day = 0; day < m_days; ++day)
        layoutDay(day);
    m_selected = active ? m_ds->recNo() : -1;
    // Row numbers may mean other records after a rebuild, so a press or drag in progress is
    // dropped rather than applied to the wrong order.
    m_pressRow = -1;
    m_dragging = false;
    // The scroll range has to fit the new number of days first; otherwise the bar would clamp the
    // value that scrollToDay sets.
    updateScrollBars();
    if (shown.isValid())
        scrollToDay(shown);
    update();
}

// Orders the tiles of a day by position and gives each its lane: the position itself, or the
// next lane below when an earlier tile already holds it (two rows of a day with one position,
// as after a move onto a day whose lane was taken, are both shown).
void TDBPlanner::layoutDay(int day) {
    QVector<int>& rows = m_byDay[day];
    // The row number breaks ties, because std::sort does not keep the order of equal elements and
    // tiles sharing a position could otherwise swap lanes between layouts.
    std::sort(rows.begin(), rows.end(), [this](int a, int b) {
        const Tile& ta = m_tiles[a];
        const Tile& tb = m_tiles[b];
        return ta.position != tb.position ? ta.position < tb.position : a < b;
    });
    // Positions 0, 0, 3 get lanes 0, 1, 3, while 2, 2, 3 get 2, 3, 4. Lanes rise strictly within a
    // day, which rowAt and the search in paintEvent rely on, and they may run past the highest
    // position.
    int next = 0;
    for (int row : std::as_const(rows)) {
        Tile& t = m_tiles[row];
        t.lane = std::max(t.position, next);
        next = t.lane + 1;
    }
    // The totals are taken over all days again because shrinking one day can lower the maximum.
    // The last row of a day has its highest lane. During a rebuild the final call sees every day
    // laid out, so its totals are the ones that count.
    m_tileCount = 0;
    m_usedLanes = 0;
    for (const QVector<int>& d : std::as_const(m_byDay)) {
        m_tileCount += int(d.size());
        if (!d.isEmpty())
            m_usedLanes = std::max(m_usedLanes, m_tiles[d.last()].lane + 1);
    }
}

// Takes a row out of the day its tile still records, then closes up that day's lanes. A row
// without a day has nothing to remove.
void TDBPlanner::unplaceRow(int row) {
    Tile& t = m_tiles[row];
    if (t.day < 0)
        return;
    const int day = t.day;
    m_byDay[day].removeOne(row);
    t.day = -1;
    layoutDay(day);
}

// Reads day and position afresh from the data set and drops the cached style, since the changed
// values may also alter the look. The row must have been removed by unplaceRow first, or it would
// be listed twice.
void TDBPlanner::placeRow(int row) {
    Tile& t = m_tiles[row];
    t.row = row;
    t.styled = false;
    t.day = dayIndexOf(row);
    if (t.day < 0)
        return;
    t.position = m_col.position >= 0
                     ? std::clamp(int(m_ds->value(row, m_col.position).toDouble()), 0, kPositions - 1)
                     : 0;
    m_byDay[t.day].append(row);
    layoutDay(t.day);
}

// One row's values changed (also while it is being edited): its tile follows.
void TDBPlanner::updateRow(int row) {
    if (!m_ds || row < 0 || row >= m_ds->recordCount())
        return;
    // A different count means that rows were added or removed and the tile numbering has shifted,
    // so moving a single tile would not do.
    if (m_tiles.size() != m_ds->recordCount()) {
        rebuild();
        return;
    }
    // The old day is known only from the tile itself, so it must be taken out before placeRow
    // overwrites that day.
    unplaceRow(row);
    placeRow(row);
    updateScrollBars();
    update();
}

void TDBPlanner::syncCurrent(int row) {
    if (m_selected == row)
        return;
    m_selected = row;
    update();
}

// Asks the hook once per tile and keeps the answer until placeRow, setTileStyle or a rebuild
// discards it, so scrolling does not evaluate the rules again.
const TileStyle& TDBPlanner::styleOf(const Tile& tile) const {
    if (!tile.styled) {
        tile.style = TileStyle{};
        if (m_styleHook && m_ds) {
            // Painting must not throw: a hook that fails leaves the default look.
            try {
                tile.style = m_styleHook(*m_ds, tile.row);
            } catch (...) {
            }
        }
        // Set after a failed hook too, which keeps it from being called again at each repaint.
        tile.styled = true;
    }
    return tile.style;
}

QString TDBPlanner::tileText(int row) const {
    if (!m_ds || m_col.text < 0)
        return {};
    // Line breaks are reduced to a single character because paintTile splits the text on it.
    return db::valueText(m_ds->value(row, m_col.text)).replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

// ---- view ---------------------------------------------------------------------------------

void TDBPlanner::setFirstVisibleDay(QDate day) {
    if (!day.isValid())
        return;
    // The anchor fixes how far the range reaches ahead, the range start how far back. Earlier rows
    // can still widen the range to the left, so the day has to be scrolled to explicitly after the
    // rebuild.
    m_rangeStart = m_anchor = day;
    rebuild();
    scrollToDay(day);
}

void TDBPlanner::reposiciona(QDate dataBase) {
    if (!dataBase.isValid())
        return;
    // The board lays the view out over M, the month before the base date, and turns the base date
    // into a day column of that month: wd is the weekday of M's first day (Sunday = 1, as the
    // database's 'D' format counts), last the length of M and day the base date's day of month.
    const QDate m = QDate(dataBase.year(), dataBase.month(), 1).addMonths(-1);
    const int wd = m.dayOfWeek() % 7 + 1;
    const int last = m.daysInMonth();
    const int day = dataBase.day();
    // Take a base date on the 10th, after a 31-day month that starts on a Wednesday: wd is 4, the
    // column is 31 + 10 + 4 - 3 = 42, and the Monday lies 2 days before the 1st. The anchor is
    // then 40 days after the 1st, which is the 10th again.
    int column;
    if (wd == 1)
        column = last + day + wd + 4;
    else if (wd == 2)
        column = last + day - 1;
    else
        column = last + day + wd - 3;
    // Columns count from 0 at the Monday that opens M's first week (six days back when M starts on
    // a Sunday). Counted from there, all three cases land on the base date itself: the view opens
    // on it, with the following twelve weeks ahead.
    const QDate mondayOfFirstWeek = m.addDays(wd == 1 ? -6 : 2 - wd);
    // The range starts with the main query's (the month before the base date), so yesterday's
    // open orders are there to the left of the base date the view opens on.
    m_rangeStart = dataBase.addMonths(-1);
    m_anchor = mondayOfFirstWeek.addDays(column);
    rebuild();
    scrollToDay(m_anchor);
}

void TDBPlanner::setZoom(Zoom zoom) {
    if (m_zoom == zoom)
        return;
    // The zoom changes before updateScrollBars, which needs the new day width, while the bar's
    // single step still holds the old one.
    m_zoom = zoom;
    updateScrollBars();
    update();
}

void TDBPlanner::scrollToDay(QDate day) {
    const qint64 index = m_firstDay.daysTo(day);
    if (index < 0 || index >= m_days)
        return;
    // The bar limits the value to its range, so a day near the end of the range may come to rest
    // right of the left edge.
    m_hbar->setValue(int(index) * dayWidth());
}

int TDBPlanner::headerHeight() const {
    // Room for the two text lines that paintHeader draws, day name above date, plus 10 pixels of
    // padding.
    return 2 * fontMetrics().height() + 10;
}

QRect TDBPlanner::viewportRect() const {
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const int top = headerHeight();
    // The part left for tiles, below the header and clear of both scroll bars; a widget too small
    // for these gives an empty rectangle rather than a negative one.
    return QRect(0, top, std::max(0, width() - bar), std::max(0, height() - top - bar));
}

// Day: one day across the view, every line of a tile at full length. Week: seven days, the
// tile's lines wrapped to its width. Month: four weeks, each tile a bar with its key.
int TDBPlanner::dayWidth() const {
    // A view 1162 pixels wide gives 166 pixels a day in the week and 41 in the month. The lower
    // limits keep columns readable in a narrow window, where fewer days then fit, and keep the
    // width above zero for the divisions in dayAt and paintEvent.
    const int w = viewportRect().width();
    switch (m_zoom) {
    case Zoom::Day:
        return std::max(240, w);
    case Zoom::Week:
        return std::max(120, w / 7);
    case Zoom::Month:
        return std::max(40, w / 28);
    }
    return 120;
}

int TDBPlanner::laneHeight() const {
    switch (m_zoom) {
    case Zoom::Day:
        return 52;
    case Zoom::Week:
        return 60;
    case Zoom::Month:
        return 22;
    }
    return 60;
}

int TDBPlanner::laneCount() const {
    // An empty calendar still counts one lane, so the vertical range is computed from a real
    // height.
    return std::max(m_usedLanes, 1);
}

void TDBPlanner::updateScrollBars() {
    const QRect vp = viewportRect();
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    m_hbar->setGeometry(0, height() - bar, std::max(0, width() - bar), bar);
    m_vbar->setGeometry(width() - bar, vp.top(), bar, vp.height());

    // The leftmost day stays where it was when the day width changes.
    const int oldWidth = m_hbar->singleStep();
    const int leftDay = oldWidth > 0 ? m_hbar->value() / oldWidth : 0;
    const int dw = dayWidth();
    // Ends the scrolling where the last day meets the right edge of the view; when all days fit,
    // the range collapses to 0.
    m_hbar->setRange(0, std::max(0, m_days * dw - vp.width()));
    m_hbar->setPageStep(std::max(1, vp.width()));
    m_hbar->setSingleStep(dw);
    m_hbar->setValue(leftDay * dw);

    const int lh = laneHeight();
    m_vbar->setRange(0, std::max(0, laneCount() * lh - vp.height()));
    m_vbar->setPageStep(std::max(1, vp.height()));
    m_vbar->setSingleStep(lh);
}

void TDBPlanner::resizeEvent(QResizeEvent*) {
    updateScrollBars();
}

// ---- geometry -----------------------------------------------------------------------------

QRect TDBPlanner::tileRectOf(const Tile& tile) const {
    const QRect vp = viewportRect();
    const int dw = dayWidth();
    const int lh = laneHeight();
    // Converts day and lane to widget coordinates. Unscrolled, with days of 166 and lanes of 60
    // pixels, day 2 and lane 1 start at x 332 and 60 below the header; the margins shrink the tile
    // to 162 by 57.
    const int x = vp.left() + tile.day * dw - m_hbar->value();
    const int y = vp.top() + tile.lane * lh - m_vbar->value();
    return QRect(x + kTileMargin, y + kTileMargin, dw - 2 * kTileMargin, lh - kTileMargin - 1);
}

QDate TDBPlanner::tileDay(int row) const {
    if (row < 0 || row >= m_tiles.size() || m_tiles[row].day < 0)
        return {};
    return m_firstDay.addDays(m_tiles[row].day);
}

int TDBPlanner::tileLane(int row) const {
    if (row < 0 || row >= m_tiles.size() || m_tiles[row].day < 0)
        return -1;
    return m_tiles[row].lane;
}

QRect TDBPlanner::tileRect(int row) const {
    // tileLane returns -1 for a bad row number as well as for a row without a day, so this one
    // test guards the access below.
    if (tileLane(row) < 0)
        return {};
    return tileRectOf(m_tiles[row]);
}

QRect TDBPlanner::dayRect(QDate day) const {
    const qint64 index = m_firstDay.daysTo(day);
    if (!day.isValid() || index < 0 || index >= m_days)
        return {};
    const QRect vp = viewportRect();
    const int dw = dayWidth();
    // Clipped to the visible part: a day scrolled out of view gives an empty rectangle.
    return QRect(vp.left() + int(index) * dw - m_hbar->value(), vp.top(), dw, vp.height()).intersected(vp);
}

QDate TDBPlanner::dayAt(const QPoint& pos) const {
    // Looks at x alone. The header tooltip, the drag ghost and a drop above or below the grid
    // depend on getting a day whatever the height.
    const QRect vp = viewportRect();
    if (pos.x() < vp.left() || pos.x() > vp.right())
        return {};
    const int index = (pos.x() - vp.left() + m_hbar->value()) / dayWidth();
    return index >= 0 && index < m_days ? m_firstDay.addDays(index) : QDate();
}

int TDBPlanner::rowAt(const QPoint& pos) const {
    const QRect vp = viewportRect();
    if (!vp.contains(pos))
        return -1;
    const QDate day = dayAt(pos);
    if (!day.isValid())
        return -1;
    // Turns the height into a lane and looks for the one tile of that day holding it. The final
    // rectangle test excludes the margin, so a click in the gap between two tiles hits neither.
    const int lane = (pos.y() - vp.top() + m_vbar->value()) / laneHeight();
    const QVector<int>& rows = m_byDay[m_firstDay.daysTo(day)];
    const auto it = std::find_if(rows.cbegin(), rows.cend(), [&](int r) { return m_tiles[r].lane == lane; });
    if (it == rows.cend() || !tileRectOf(m_tiles[*it]).contains(pos))
        return -1;
    return *it;
}

// ---- painting -----------------------------------------------------------------------------

// The board's tiles ask for 7-point text, sized for the fonts of the terminals it was designed on;
// on Linux that is barely legible. Every size is scaled by 9/7, so 7 points draw at 9 and a larger
// size keeps its proportion to it.
qreal TDBPlanner::drawnPointSize(int pointSize) {
    // Sizes below 1 are raised to 1 first, since a font needs a size above zero.
    return std::max(1, pointSize) * 9.0 / 7.0;
}

QString TDBPlanner::dayName(QDate day) {
    static const char* const names[] = {"Domingo", "Segunda", "Terça", "Quarta", "Quinta", "Sexta", "Sábado"};
    // Qt numbers Monday 1 to Sunday 7, so the remainder puts Sunday at entry 0.
    return day.isValid() ? QString::fromUtf8(names[day.dayOfWeek() % 7]) : QString();
}

void TDBPlanner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect vp = viewportRect();
    const int dw = dayWidth();
    const int lh = laneHeight();
    const int x0 = m_hbar->value();
    const int y0 = m_vbar->value();
    // The clamp matters when the range is narrower than the view: the space right of the last day
    // would otherwise index past m_byDay.
    const int firstDay = std::clamp(x0 / dw, 0, m_days - 1);
    const int lastDay = std::clamp((x0 + vp.width() - 1) / dw, 0, m_days - 1);
    const int firstLane = y0 / lh;
    const int lastLane = (y0 + vp.height() - 1) / lh;

    p.fillRect(rect(), kBody);
    p.save();
    // Partly scrolled tiles reach beyond the viewport; the clip keeps them off the header and the
    // scroll bars.
    p.setClipRect(vp);
    for (int d = firstDay; d <= lastDay; ++d) {
        const int x = vp.left() + d * dw - x0;
        const int dow = m_firstDay.addDays(d).dayOfWeek();
        if (dow >= 6)
            p.fillRect(QRect(x, vp.top(), dw, vp.height()), kWeekend);
    }
    p.setPen(kLaneLine);
    for (int lane = firstLane; lane <= lastLane + 1; ++lane) {
        const int y = vp.top() + lane * lh - y0 - 1;
        p.drawLine(vp.left(), y, vp.right(), y);
    }
    for (int d = firstDay; d <= lastDay; ++d) {
        const int x = vp.left() + d * dw - x0;
        const bool weekStart = m_firstDay.addDays(d).dayOfWeek() == 7;
        p.setPen(weekStart ? kWeekLine : kGridLine);
        p.drawLine(x, vp.top(), x, vp.bottom());
    }

    // Only the tiles of the visible days and lanes; each day's tiles are ordered by lane.
    for (int d = firstDay; d <= lastDay; ++d) {
        const QVector<int>& rows = m_byDay[d];
        // Works because layoutDay leaves the rows in rising lane order: the search jumps to the
        // first visible lane and the loop stops after the last.
        auto it = std::lower_bound(rows.cbegin(), rows.cend(), firstLane,
                                   [this](int row, int lane) { return m_tiles[row].lane < lane; });
        for (; it != rows.cend() && m_tiles[*it].lane <= lastLane; ++it)
            paintTile(p, m_tiles[*it], tileRectOf(m_tiles[*it]), false);
    }
    if (m_dragging && m_pressRow >= 0 && m_pressRow < m_tiles.size()) {
        const QDate target = dayAt(QPoint(m_dragPos.x(), vp.top()));
        if (target.isValid()) {
            // A copy, so the stored tile keeps its day until the drop. The ghost stays in its lane
            // and shows just the day it would land on; outside the columns no ghost appears.
            Tile ghost = m_tiles[m_pressRow];
            ghost.day = int(m_firstDay.daysTo(target));
            paintTile(p, ghost, tileRectOf(ghost), true);
        }
    }
    p.restore();

    paintHeader(p, firstDay, lastDay);
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    // Fills the two corners beside the bars, which belong to neither header nor viewport.
    p.fillRect(QRect(width() - bar, 0, bar, vp.top()), kHeader);
    p.fillRect(QRect(width() - bar, height() - bar, bar, bar), palette().window());
}

void TDBPlanner::paintHeader(QPainter& p, int firstDay, int lastDay) {
    const QRect vp = viewportRect();
    const int dw = dayWidth();
    const int hh = headerHeight();
    const QDate today = QDate::currentDate();
    p.save();
    p.setClipRect(QRect(vp.left(), 0, vp.width(), hh));
    p.fillRect(QRect(vp.left(), 0, vp.width(), hh), kHeader);
    QFont nameFont = font();
    nameFont.setBold(true);
    const QFontMetrics nameMetrics(nameFont);
    const QFontMetrics dateMetrics(font());
    // Narrow columns (the month view) show every day's short forms; the tooltip has the full ones.
    const bool shortNames = nameMetrics.horizontalAdvance(QStringLiteral("Segunda")) > dw - 6;
    const bool shortDates = dateMetrics.horizontalAdvance(QStringLiteral("00/00/0000")) > dw - 6;
    for (int d = firstDay; d <= lastDay; ++d) {
        const QDate day = m_firstDay.addDays(d);
        const QRect cell(vp.left() + d * dw - m_hbar->value(), 0, dw, hh);
        if (day == today)
            p.fillRect(cell, kHeaderToday);
        const QString name = shortNames ? dayName(day).left(3) : dayName(day);
        const QString date =
            day.toString(shortDates ? QStringLiteral("dd/MM") : QStringLiteral("dd/MM/yyyy"));
        const QRect top(cell.left(), 4, cell.width(), nameMetrics.height());
        const QRect bottom(cell.left(), 4 + nameMetrics.height(), cell.width(), dateMetrics.height());
        p.setPen(kHeaderText);
        p.setFont(nameFont);
        p.drawText(top, Qt::AlignHCenter | Qt::AlignVCenter, name);
        p.setFont(font());
        p.drawText(bottom, Qt::AlignHCenter | Qt::AlignVCenter, date);
        p.setPen(day.dayOfWeek() == 7 ? kWeekLine : kGridLine.darker(110));
        p.drawLine(cell.left(), 0, cell.left(), hh - 1);
    }
    p.setPen(kWeekLine);
    p.drawLine(vp.left(), hh - 1, vp.right(), hh - 1);
    p.restore();
}

void TDBPlanner::paintTile(QPainter& p, const Tile& tile, const QRect& rect, bool ghost) const {
    const TileStyle& style = styleOf(tile);
    const QColor background = style.background.isValid() ? style.background : kTileBackground;
    // The original stays on screen during a drag and keeps the selection frame, so the ghost goes
    // without it.
    const bool selected = !ghost && tile.row == m_selected;

    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    if (ghost)
        p.setOpacity(0.6);
    // The half-pixel inset puts a one-pixel outline on pixel centres, which keeps it sharp under
    // antialiasing.
    const QRectF box = QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setBrush(background);
    if (selected)
        p.setPen(QPen(kSelection, 2));
    else if (ghost)
        p.setPen(QPen(kSelection, 1, Qt::DashLine));
    else
        p.setPen(background.darker(135));
    p.drawRoundedRect(box, 3, 3);
    p.setRenderHint(QPainter::Antialiasing, false);

    QFont f = font();
    f.setPointSizeF(drawnPointSize(style.pointSize));
    f.setBold(style.bold);
    p.setFont(f);
    p.setPen(style.text.isValid() ? style.text : kTileText);
    const QFontMetrics fm(f);
    const QRect inner = rect.adjusted(5, 2, -4, -2);

    // The low month bar has room for one line, so it shows the key and returns; the restore here
    // balances the save above.
    if (m_zoom == Zoom::Month) {
        const QString key = m_col.key >= 0 ? db::valueText(m_ds->value(tile.row, m_col.key)) : QString();
        p.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter,
                   fm.elidedText(key, Qt::ElideRight, inner.width()));
        p.restore();
        return;
    }

    // The text's lines without the blank ones, each wrapped to the tile's width; what does not fit
    // ends in an ellipsis (the tooltip shows it all).
    QStringList lines;
    const int width = std::max(1, inner.width());
    for (const QString& line : tileText(tile.row).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.trimmed().isEmpty())
            continue;
        QTextLayout layout(line, f);
        layout.beginLayout();
        for (QTextLine tl = layout.createLine(); tl.isValid(); tl = layout.createLine()) {
            tl.setLineWidth(width);
            lines << line.mid(tl.textStart(), tl.textLength()).trimmed();
        }
        layout.endLayout();
    }
    // A week tile 57 pixels high has 53 left inside; at a line spacing of 14, three lines fit. At
    // least one is kept, however large the font.
    const int fit = std::max(1, inner.height() / fm.lineSpacing());
    if (lines.size() > fit) {
        lines.resize(fit);
        // The mark is added before eliding, so dropped lines are signalled even when the last kept
        // line would fit by itself.
        lines.last() = fm.elidedText(lines.last() + QStringLiteral(" …"), Qt::ElideRight, width);
    }
    // Centres the block of lines vertically within the tile.
    int y = inner.top() + (inner.height() - int(lines.size()) * fm.lineSpacing()) / 2;
    for (const QString& line : std::as_const(lines)) {
        p.drawText(QRect(inner.left(), y, width, fm.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter,
                   fm.elidedText(line, Qt::ElideRight, width));
        y += fm.lineSpacing();
    }
    p.restore();
}

// ---- mouse --------------------------------------------------------------------------------

void TDBPlanner::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    const int row = rowAt(event->position().toPoint());
    // Recorded before moveTo, whose signals may lead to a rebuild; that clears the press again, so
    // no drag starts from an outdated row. A press on empty space stores -1, which mouseMoveEvent
    // ignores.
    m_pressRow = row;
    m_pressPos = event->position().toPoint();
    m_dragging = false;
    if (row < 0 || !m_ds)
        return;
    ui::guarded([&] {
        m_ds->moveTo(row);
        m_selected = row;
        update();
        emit tileSelected(row);
    });
}

void TDBPlanner::mouseMoveEvent(QMouseEvent* event) {
    if (m_pressRow < 0)
        return;
    const QPoint pos = event->position().toPoint();
    // Small movements during a click stay below the platform's drag distance. Once dragging has
    // begun the distance no longer matters, so returning to the start does not end it.
    if (!m_dragging && (pos - m_pressPos).manhattanLength() < QApplication::startDragDistance())
        return;
    m_dragging = true;
    m_dragPos = pos;
    // Near the left or right edge the days scroll along.
    const QRect vp = viewportRect();
    // Each mouse move within 16 pixels of an edge scrolls a quarter of a day, 40 pixels at a width
    // of 160.
    if (pos.x() < vp.left() + 16)
        m_hbar->setValue(m_hbar->value() - dayWidth() / 4);
    else if (pos.x() > vp.right() - 16)
        m_hbar->setValue(m_hbar->value() + dayWidth() / 4);
    update();
}

void TDBPlanner::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    const int row = m_pressRow;
    const bool dragged = m_dragging;
    // The drag state is copied and cleared before the store, because moveTile can rebuild the
    // tiles or report an error while it runs.
    m_pressRow = -1;
    m_dragging = false;
    update();
    if (!dragged || row < 0 || !m_ds)
        return;
    const QDate target = dayAt(event->position().toPoint());
    // A drop on the tile's own day writes nothing, which also keeps a time of day stored in the
    // start value.
    if (target.isValid() && target != tileDay(row))
        moveTile(row, target);
}

void TDBPlanner::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    // The base handler is not called: it would treat the second click as another press and arm a
    // drag.
    const int row = rowAt(event->position().toPoint());
    if (row >= 0)
        ui::guarded([&] { emit tileDoubleClicked(row); });
}

// Stores the row at the start of `day` at once. Every cached change of the set is written in one
// transaction; when the database refuses, nothing stays written and the set goes back to the
// values as read, so tile, record and database agree.
void TDBPlanner::moveTile(int row, QDate day) {
    db::DataSet& ds = *m_ds;
    if (m_col.start < 0 || row < 0 || row >= ds.recordCount())
        return;
    try {
        ds.moveTo(row);
        // Both old values are read before the edit, since the length of the order is computed from
        // them.
        const QVariant oldStart = ds.value(row, m_col.start);
        const QVariant oldEnd = m_col.end >= 0 ? ds.value(row, m_col.end) : QVariant();
        // The programmed day has no time of day: the tile lands at midnight of its new day.
        const QDateTime start = db::naive(day);

        // With this flag off, post() should leave the change cached, so the write happens in
        // applyUpdates inside the transaction. commitUpdates follows the commit, because the
        // cached old values are needed for undoing until the database has accepted.
        FlagGuard cached(ds.applyOnPost, false);
        db::Transaction tx(ds.connection());
        ds.edit();
        // The end moves along so that the length is kept: from the 3rd at 06:00 to the 4th at
        // 10:00 is 28 hours, and dropped on the 10th it runs until the 11th at 04:00. Without an
        // end column, or with one column serving as both, just the start is set.
        if (m_col.end >= 0 && m_col.end != m_col.start && oldStart.isValid() && oldEnd.isValid()) {
            const QDateTime from = db::naive(oldStart.toDateTime());
            const QDateTime to = db::naive(oldEnd.toDateTime());
            ds.field(m_col.end).setValue(start.addSecs(db::secondsBetween(from, to)));
        }
        ds.field(m_col.start).setValue(start);
        ds.post();
        ds.applyUpdates(false);
        tx.commit();
        ds.commitUpdates();
    } catch (...) {
        // The first error is held while the record is put back, since the clean-up may fail as
        // well; the user is then told of the original cause.
        const std::exception_ptr error = std::current_exception();
        ui::guarded([&] {
            ds.cancel();
            if (ds.hasPendingUpdates())
                ds.cancelUpdates();
        });
        ui::handleUnhandled(error);
        return;
    }
    // Emitted outside the try block, so an error in a listener cannot be mistaken for a failed
    // write and undo a stored move.
    ui::guarded([&] { emit tileMoved(row, day); });
}

void TDBPlanner::wheelEvent(QWheelEvent* event) {
    const QPoint delta = event->angleDelta();
    const bool horizontal = delta.x() != 0 || (event->modifiers() & Qt::ShiftModifier);
    // A wheel notch is 120 units. Shift turns a vertical turn into a horizontal one, and a device
    // that already reports x is used as it is. Two notches down give -2, which moves four lanes
    // further down or two days to the right.
    const int steps = (horizontal ? (delta.x() != 0 ? delta.x() : delta.y()) : delta.y()) / 120;
    if (horizontal)
        m_hbar->setValue(m_hbar->value() - steps * dayWidth());
    else
        m_vbar->setValue(m_vbar->value() - steps * 2 * laneHeight());
    event->accept();
}

void TDBPlanner::contextMenuEvent(QContextMenuEvent* event) {
    auto* menu = new QMenu(this);
    // popup() returns while the menu is still open, so the menu lives on the heap and deletes
    // itself on closing, taking the action group with it.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    auto* group = new QActionGroup(menu);
    const std::pair<const char*, Zoom> views[] = {
        {"Dia", Zoom::Day}, {"Semana", Zoom::Week}, {"Mês", Zoom::Month}};
    for (const auto& [caption, zoom] : views) {
        QAction* a = menu->addAction(QString::fromUtf8(caption));
        a->setCheckable(true);
        a->setChecked(m_zoom == zoom);
        group->addAction(a);
        // The zoom is copied into the lambda because the triggered signal arrives after the loop
        // and its local array are gone.
        connect(a, &QAction::triggered, this, [this, z = zoom] { setZoom(z); });
    }
    menu->popup(event->globalPos());
}

bool TDBPlanner::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QPoint pos = help->pos();
        QString text;
        // rowAt gives -1 in the header, so tile text and full day name do not compete; empty grid
        // space has no text and hides a tooltip left from before.
        const int row = rowAt(pos);
        const QDate day = dayAt(pos);
        if (row >= 0)
            text = tileText(row);
        else if (pos.y() < headerHeight() && day.isValid())
            text = dayName(day) + QStringLiteral(", ") + day.toString(QStringLiteral("dd/MM/yyyy"));
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, this);
        return true;
    }
    return QWidget::event(event);
}

} // namespace qelta::scheduling
