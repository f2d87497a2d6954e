#pragma once

#include <QColor>
#include <QDate>
#include <QPointer>
#include <QVector>
#include <QWidget>
#include <functional>

class QPainter;
class QScrollBar;

namespace qelta::db {
class DataSet;
}

namespace qelta::scheduling {

// How one tile is drawn. An invalid colour means the planner's default; `pointSize` is in the
// board's points (see TDBPlanner::drawnPointSize).
struct TileStyle {
    QColor background;
    QColor text;
    int pointSize = 7;
    bool bold = false;
};

// Decides the look of the tile of one row of the data set.
using TileStyleHook = std::function<TileStyle(const db::DataSet&, int row)>;

// The board's rules for the tiles of its orders and mother orders.
TileStyle estiloProgramacao(const db::DataSet& ds, int row);

// A week planner over the rows of a data set: each row is a tile on the day of its start field,
// in the lane given by its position field. The range covers at least twelve weeks from its
// first day, and every tile of the data set. Clicking a tile makes its row the current record; dragging it to
// another day stores the new day at once. Tiles cannot be edited in place and there is no keyboard control.
class TDBPlanner : public QWidget {
    Q_OBJECT
public:
    enum class Zoom { Day, Week, Month };
    static constexpr int kDays = 84; // the range's least length
    static constexpr int kPositions = 100;

    explicit TDBPlanner(QWidget* parent = nullptr);
    ~TDBPlanner() override;

    // The bound data set; nullptr disconnects (the planner then shows no tiles).
    void setDataSet(db::DataSet* ds);
    db::DataSet* dataSet() const { return m_ds; }

    // Field names; the defaults are the board's columns.
    void setStartField(const QString& name);
    void setEndField(const QString& name);
    void setKeyField(const QString& name);
    void setPositionField(const QString& name);
    void setTextField(const QString& name);
    QString startField() const { return m_startField; }
    QString endField() const { return m_endField; }
    QString keyField() const { return m_keyField; }
    QString positionField() const { return m_positionField; }
    QString textField() const { return m_textField; }

    // Without a hook every tile has the default look.
    void setTileStyle(TileStyleHook hook);

    // The range: from `day` (or an earlier tile's day) over at least kDays days and every
    // tile, scrolled to `day`.
    void setFirstVisibleDay(QDate day);
    QDate firstVisibleDay() const { return m_firstDay; }
    QDate lastVisibleDay() const { return m_firstDay.addDays(m_days - 1); }
    // Positions the view for the board's "Data Base" (see the formula in the source); the range
    // starts a month earlier, with the main query's window.
    void reposiciona(QDate dataBase);

    void setZoom(Zoom zoom);
    Zoom zoom() const { return m_zoom; }
    // Scrolls horizontally so that `day` is the leftmost column shown (as far as the range allows).
    void scrollToDay(QDate day);

    // Re-reads every tile from the data set.
    void refresh();

    // Geometry in widget coordinates, for the board and the tests.
    int tileCount() const { return m_tileCount; }
    QDate tileDay(int row) const;
    int tileLane(int row) const;          // -1 when the row has no tile in the view
    QRect tileRect(int row) const;        // empty when the row has no tile in the view
    QRect dayRect(QDate day) const;       // the column of the day below the header, clipped to the view
    int rowAt(const QPoint& pos) const;   // -1 when there is no tile
    QDate dayAt(const QPoint& pos) const; // invalid outside the days
    int selectedRow() const { return m_selected; }
    QRect viewportRect() const; // the area of the days below the header
    int dayWidth() const;
    int laneHeight() const;

    // The point size a tile is drawn with for a style's point size.
    static qreal drawnPointSize(int pointSize);
    // "Domingo" … "Sábado".
    static QString dayName(QDate day);

    QSize sizeHint() const override;

signals:
    void tileSelected(int row);
    void tileDoubleClicked(int row);
    void tileMoved(int row, QDate day);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Tile {
        int row = -1;
        int day = -1;     // index from the first visible day
        int position = 0; // the row's position field
        int lane = 0;     // where it is drawn: its position, or the next free lane below
        mutable bool styled = false;
        mutable TileStyle style;
    };
    struct Columns {
        int start = -1, end = -1, key = -1, position = -1, text = -1;
    };

    void rebuild();
    void updateRow(int row);
    void placeRow(int row);
    void unplaceRow(int row);
    void layoutDay(int day);
    void resolveColumns();
    void syncCurrent(int row);
    void updateScrollBars();
    void setZoomFromMenu(Zoom zoom);
    void moveTile(int row, QDate day);
    const TileStyle& styleOf(const Tile& tile) const;
    QString tileText(int row) const;
    QRect tileRectOf(const Tile& tile) const;
    int dayIndexOf(int row) const;
    int laneCount() const;
    int headerHeight() const;
    void paintHeader(QPainter& p, int firstDay, int lastDay);
    void paintTile(QPainter& p, const Tile& tile, const QRect& rect, bool ghost) const;

    QPointer<db::DataSet> m_ds;
    QString m_startField = QStringLiteral("DATA_PROGRAMACAO");
    QString m_endField = QStringLiteral("DATA_PROGRAMACAO");
    QString m_keyField = QStringLiteral("ID_TABELA_PCP");
    QString m_positionField = QStringLiteral("CAMPO_RESOURCE");
    QString m_textField = QStringLiteral("NUMERO_DESCRICAO_OP");
    Columns m_col;
    TileStyleHook m_styleHook;
    QDate m_firstDay;   // the range's first day
    int m_days = kDays; // the range's length
    QDate m_rangeStart; // where the range was asked to start (earlier tiles widen it)
    QDate m_anchor;     // the day the view opens on: the range runs at least kDays from it
    Zoom m_zoom = Zoom::Week;

    QVector<Tile> m_tiles;         // by row; day -1 for rows without a tile in the view
    QVector<QVector<int>> m_byDay; // per day, the rows of its tiles ordered by lane
    int m_tileCount = 0;
    int m_usedLanes = 0;

    int m_selected = -1;
    int m_pressRow = -1;
    QPoint m_pressPos;
    bool m_dragging = false;
    QPoint m_dragPos;

    QScrollBar* m_hbar = nullptr;
    QScrollBar* m_vbar = nullptr;
};

} // namespace qelta::scheduling
