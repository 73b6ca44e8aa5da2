#include "app/record/graph_manager.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <vector>

#include "app/record/bmp_file.h"
#include "platform/ui/font.h"
#include "platform/ui/memory_dc.h"
#include "sdk/core/sensor.h"
#include "sdk/core/text_utils.h"

const COLORREF GRAPH_CURVE_COLORS[GRAPH_CURVE_COLOR_COUNT] = {
    0x0000FF, 0x00D8FF, 0xFF9400, 0xFF0000, 0x00FFB6, 0x21FF00,
    0xFF00B2, 0x006AFF, 0x808080, 0xFF00FF, 0x000000, 0xFFFF00,
};

namespace {

constexpr COLORREF WHITE = 0xFFFFFF;
constexpr COLORREF BLACK = 0x000000;
constexpr COLORREF GRID_COLOR = 0x808080;
constexpr COLORREF SENSOR_PLOT_COLOR = 0xFFEBF9;
constexpr COLORREF SENSOR_TITLE_COLOR = 0x008000;
constexpr COLORREF SENSOR_CURVE_COLOR = 0xFF0000;

constexpr int PLOT_LEFT = 80;
constexpr int SENSOR_PLOT_TOP = 80;
constexpr int SENSOR_PLOT_WIDTH_MARGIN = 100;
constexpr int SENSOR_PLOT_HEIGHT_MARGIN = 140;
constexpr int MULTI_PLOT_TOP = 100;
constexpr int MULTI_PLOT_WIDTH_MARGIN = 160;
constexpr int MULTI_PLOT_HEIGHT_MARGIN = 150;

// About one time step per 35 pixels, a time label at most every 40.
constexpr float TIME_STEP_PIXELS = 35.0f;
constexpr int TIME_LABEL_GAP = 40;
constexpr int SECONDS_PER_MINUTE = 60;
constexpr int VALUE_STEPS = 20;
// Above this the second axis labels whole numbers.
constexpr double SECOND_AXIS_WHOLE_ABOVE = 500.0;
constexpr int BEZIER_OUTPUT_POINTS = 500;
constexpr int CROSS_ARM = 3;
constexpr int UPRIGHT = 900;

constexpr int LEGEND_FIRST_ROW_Y = 60;
constexpr int LEGEND_SECOND_ROW_Y = 78;
constexpr int LEGEND_FRAME_TOP = 50;
constexpr int LEGEND_ONE_ROW_BOTTOM = 73;
constexpr int LEGEND_TWO_ROWS_BOTTOM = 91;
constexpr int LEGEND_COLUMN_WIDTH = 170;

// Mapped coordinates far outside any picture are held here, so that a wild value cannot reach
// the drawing as an integer overflow.
constexpr double PIXEL_LIMIT = 1 << 20;
// Bounds beyond this are the rows' "no value yet" marks (1e35), not readings.
constexpr float UNSET_BOUND = 1e30f;
// RoundToInt works on twice its argument in 32 bits.
constexpr float ROUNDABLE_LIMIT = 1 << 29;
constexpr double SPLINE_STEP = 0.2;
constexpr int SPLINE_MAX_SAMPLES = 6;
constexpr double BEZIER_END = 5e-6;

constexpr std::array<double, BEZIER_MAX_POINTS> FACTORIALS = [] {
    std::array<double, BEZIER_MAX_POINTS> table{};
    table[0] = 1.0;
    for (int i = 1; i < BEZIER_MAX_POINTS; ++i) {
        table[i] = table[i - 1] * i;
    }
    return table;
}();

struct stPlot {
    int left;
    int top;
    int width;
    int height;

    int Right() const { return left + width; }
    int Bottom() const { return top + height; }
};

// A value or time axis: where it starts and how far it reaches, span above 0.
struct stRange {
    double low;
    double span;
};

stRange ScaledRange(double low, double high) {
    const double span = high - low;
    if (std::isfinite(low) && std::isfinite(high) && std::isfinite(span) && span > 0) {
        return {low, span};
    }
    if (std::isfinite(low) && std::fabs(low) < UNSET_BOUND) {
        return {low - 1.0, 2.0};
    }
    return {0.0, 1.0};
}

// The axis over a group of rows' bounds, widened as the sensor pictures' are.
stRange RangeOfBounds(float min, float max) {
    if (!(min <= max)) {
        return {0.0, 1.0};
    }
    float low = 0.0f;
    float high = 0.0f;
    WidenValueRange(min, max, &low, &high);
    return ScaledRange(low, high);
}

int ToPixel(double coordinate) {
    if (!(std::fabs(coordinate) < PIXEL_LIMIT)) {
        return coordinate > 0 ? static_cast<int>(PIXEL_LIMIT) : -static_cast<int>(PIXEL_LIMIT);
    }
    return TruncateToInt(coordinate);
}

int AtLeastOnePixel(double pixels) {
    return std::max(1, ToPixel(pixels));
}

CFont MakeFont(int height, int weight, const char16_t* face) {
    CFont font;
    font.CreateFont(height, weight, 0, DEFAULT_QUALITY, face);
    return font;
}

// The fonts and pens both pictures share.
struct stAxes {
    stPlot plot;
    stRange time;
    CFont axisFont;
};

void SelectGridPen(CMemoryDC& dc) {
    dc.SelectPen(PS_ALTERNATE, 1, GRID_COLOR);
}

void DrawTimeAxis(CMemoryDC& dc, const stAxes& axes) {
    const stPlot& plot = axes.plot;
    const double exact = axes.time.span * TIME_STEP_PIXELS / plot.width;
    const int step = exact < 1.0 ? 1 : std::max(1, RoundToInt(static_cast<float>(exact)));
    const int pixelStep = AtLeastOnePixel(plot.width * static_cast<double>(step) / axes.time.span);
    const bool minutes = step > SECONDS_PER_MINUTE;
    SelectGridPen(dc);
    dc.SelectFont(axes.axisFont, 0);
    dc.SetTextColor(BLACK);
    dc.SetTextAlign(TA_CENTER | TA_TOP);
    double time = axes.time.low;
    int lastLabel = 0;
    bool labelled = false;
    for (int x = plot.left; x <= plot.Right(); x += pixelStep) {
        dc.MoveTo(x, plot.Bottom());
        dc.LineTo(x, plot.top);
        if (!labelled || x - lastLabel > TIME_LABEL_GAP) {
            char16_t text[FORMAT_STAGING_SIZE];
            FormatToBufferW(text, FORMAT_STAGING_SIZE, u"%d",
                            ToPixel(minutes ? time / SECONDS_PER_MINUTE : time));
            dc.TextOut(x + 1, plot.Bottom() + 3, text);
            lastLabel = x;
            labelled = true;
        }
        time += step;
    }
    dc.SetTextAlign(TA_CENTER | TA_TOP);
    dc.TextOut(plot.left + plot.width / 2, plot.Bottom() + 20,
               minutes ? u"Time (minutes)" : u"Time (seconds)");
}

// The left axis's grid and labels, and the right axis's labels at the same heights when
// there is one.
void DrawValueAxes(CMemoryDC& dc, const stAxes& axes, const stRange& left, const stRange* right) {
    const stPlot& plot = axes.plot;
    const double step = left.span / VALUE_STEPS;
    const int pixelStep = AtLeastOnePixel(plot.height * step / left.span);
    const double rightStep = right != nullptr ? right->span / VALUE_STEPS : 0.0;
    SelectGridPen(dc);
    dc.SelectFont(axes.axisFont, 0);
    dc.SetTextColor(BLACK);
    dc.SetTextAlign(TA_BASELINE | TA_RIGHT);
    double value = left.low;
    double rightValue = right != nullptr ? right->low : 0.0;
    char16_t text[FORMAT_STAGING_SIZE];
    for (int y = plot.Bottom(); y >= plot.top; y -= pixelStep) {
        dc.MoveTo(plot.left, y);
        dc.LineTo(plot.Right(), y);
        FormatToBufferW(text, FORMAT_STAGING_SIZE, left.span < 2.0 ? u"%.2f  " : u"%.1f  ", value);
        dc.TextOut(plot.left, y + 4, text);
        if (right != nullptr) {
            if (right->span < 2.0) {
                FormatToBufferW(text, FORMAT_STAGING_SIZE, u"%.2f  ", rightValue);
            } else if (rightValue > SECOND_AXIS_WHOLE_ABOVE) {
                FormatToBufferW(text, FORMAT_STAGING_SIZE, u"%d", ToPixel(rightValue));
            } else {
                FormatToBufferW(text, FORMAT_STAGING_SIZE, u"%.1f  ", rightValue);
            }
            dc.TextOut(plot.Right() + 35, y + 4, text);
        }
        value += step;
        rightValue += rightStep;
    }
}

void DrawUprightLabel(CMemoryDC& dc, const stAxes& axes, int x, const char16_t* label) {
    if (label == nullptr || label[0] == 0) {
        return;
    }
    dc.SelectFont(axes.axisFont, UPRIGHT);
    dc.SetTextColor(BLACK);
    dc.SetTextAlign(TA_CENTER | TA_BASELINE);
    dc.TextOut(x, axes.plot.top + axes.plot.height / 2, label);
    dc.SelectFont(axes.axisFont, 0);
}

void DrawPlotFrame(CMemoryDC& dc, const stPlot& plot) {
    dc.SelectPen(PS_SOLID, 1, BLACK);
    dc.FrameRectangle(plot.left, plot.top, plot.Right(), plot.Bottom());
}

void DrawTitle(CMemoryDC& dc, const CFont& font, COLORREF color, int x, int y, const char16_t* text) {
    if (text == nullptr) {
        return;
    }
    dc.SelectFont(font, 0);
    dc.SetTextColor(color);
    dc.SetTextAlign(TA_CENTER | TA_BASELINE);
    dc.TextOut(x, y, text);
}

// The points in pixels of the plot, as floats.
void MapPoints(CTList<C2DPoint>* points, const stPlot& plot, const stRange& time, const stRange& value,
               CTList<C2DPoint>* out) {
    CTListIterator<C2DPoint> each(points);
    for (C2DPoint* point = each.GetFirst(); point != nullptr; point = each.GetNext()) {
        const double x = plot.left + plot.width * (point->x - time.low) / time.span;
        const double y = plot.top + plot.height - plot.height * (point->y - value.low) / value.span;
        out->AddTail(new C2DPoint(static_cast<float>(x), static_cast<float>(y)));
    }
}

void DrawPolyline(CMemoryDC& dc, CTList<C2DPoint>* points) {
    std::vector<POINT> line;
    line.reserve(static_cast<size_t>(points->GetCount()));
    CTListIterator<C2DPoint> each(points);
    for (C2DPoint* point = each.GetFirst(); point != nullptr; point = each.GetNext()) {
        line.push_back(POINT{ToPixel(point->x), ToPixel(point->y)});
    }
    dc.Polyline(line.data(), static_cast<int>(line.size()));
}

void DrawSmoothCurve(CMemoryDC& dc, CTList<C2DPoint>* mapped) {
    CTList<C2DPoint> smooth;
    CGraphManager::SplineCurve(mapped, &smooth);
    DrawPolyline(dc, &smooth);
    smooth.DeleteAll();
}

void DrawCurve(CMemoryDC& dc, int mode, CTList<C2DPoint>* mapped) {
    switch (mode) {
        case GRAPH_CURVE_CROSSES: {
            CTListIterator<C2DPoint> each(mapped);
            for (C2DPoint* point = each.GetFirst(); point != nullptr; point = each.GetNext()) {
                const int x = ToPixel(point->x);
                const int y = ToPixel(point->y);
                dc.MoveTo(x - CROSS_ARM, y);
                dc.LineTo(x + CROSS_ARM + 1, y);
                dc.MoveTo(x, y - CROSS_ARM);
                dc.LineTo(x, y + CROSS_ARM + 1);
            }
            return;
        }
        case GRAPH_CURVE_LINES:
            DrawPolyline(dc, mapped);
            return;
        case GRAPH_CURVE_SMOOTH:
            DrawSmoothCurve(dc, mapped);
            return;
        case GRAPH_CURVE_BEZIER: {
            CTList<C2DPoint> curve;
            CGraphManager::BezierCurve(mapped, &curve, BEZIER_OUTPUT_POINTS);
            DrawPolyline(dc, &curve);
            curve.DeleteAll();
            return;
        }
        default:
            return;
    }
}

int Finish(CMemoryDC& dc, std::FILE* file) {
    return file == nullptr ? 1 : WriteBmpFile(file, dc);
}

int CurvesPerGroup(int width) {
    switch (width) {
        case 900:
            return 10;
        case 750:
            return 8;
        default:
            return GRAPH_CURVE_COLOR_COUNT;
    }
}

void WidenBounds(CTList<CTreeItem>& rows, float* minTime, float* maxTime, float* minValue, float* maxValue) {
    CTListIterator<CTreeItem> each(&rows);
    for (CTreeItem* row = each.GetFirst(); row != nullptr; row = each.GetNext()) {
        *minTime = std::min(*minTime, row->minTime);
        *maxTime = std::max(*maxTime, row->maxTime);
        *minValue = std::min(*minValue, row->minValue);
        *maxValue = std::max(*maxValue, row->maxValue);
    }
}

struct stLegendGroup {
    CTList<CTreeItem>* rows;
    int count;
    int columns;
};

stLegendGroup LegendGroup(CTList<CTreeItem>& rows, int limit) {
    const int count = std::min(rows.GetCount(), limit);
    return {&rows, count, (count + 1) / 2};
}

int LegendRowY(int entry) {
    return entry % 2 == 0 ? LEGEND_FIRST_ROW_Y : LEGEND_SECOND_ROW_Y;
}

int LegendBottom(int count) {
    return count < 2 ? LEGEND_ONE_ROW_BOTTOM : LEGEND_TWO_ROWS_BOTTOM;
}

// One group's curves over its axis and its legend entries; second groups are dashed, in the
// colour table from its end, with their legend on the right.
void DrawGroup(CMemoryDC& dc, const stAxes& axes, const stRange& value, const stLegendGroup& group,
               bool second, int column, int thickness) {
    if (group.count == 0) {
        return;
    }
    const stPlot& plot = axes.plot;
    CTListIterator<CTreeItem> each(group.rows);
    CTreeItem* row = each.GetFirst();
    for (int i = 0; i < group.count && row != nullptr; ++i, row = each.GetNext()) {
        const COLORREF color = GRAPH_CURVE_COLORS[second ? GRAPH_CURVE_COLOR_COUNT - 1 - i : i];
        dc.SelectPen(second ? PS_DASH : PS_SOLID, thickness, color);
        CTList<C2DPoint> mapped;
        MapPoints(row->graphPoints, plot, axes.time, value, &mapped);
        DrawSmoothCurve(dc, &mapped);
        mapped.DeleteAll();
        const int y = LegendRowY(i);
        const int x = second ? plot.Right() - column * (group.columns - i / 2) : plot.left + (i / 2) * column;
        const int lineStart = second ? x : x + 5;
        dc.MoveTo(lineStart, y);
        dc.LineTo(lineStart + 20, y);
        dc.SetTextColor(BLACK);
        dc.SetTextAlign(TA_LEFT | TA_BASELINE);
        dc.TextOut(lineStart + 25, y + 5, row->name);
    }
    dc.SelectPen(PS_SOLID, 1, BLACK);
    if (second) {
        dc.FrameRectangle(plot.Right() - group.columns * column - 5, LEGEND_FRAME_TOP, plot.Right() - 1,
                          LegendBottom(group.count));
    } else {
        dc.FrameRectangle(plot.left, LEGEND_FRAME_TOP, plot.left + group.columns * column,
                          LegendBottom(group.count));
    }
}

}  // namespace

void WidenValueRange(float min, float max, float* low, float* high) {
    // Readings near the float limits (a peer may send any float) stay at the limits instead of
    // running to infinity, and are rounded only where a whole number can hold them.
    auto limited = [](float value) { return std::clamp(value, -FLT_MAX, FLT_MAX); };
    *low = limited(min > 0 ? min * 0.8f : min * 1.2f);
    *high = limited(max > 0 ? max * 1.2f : max * 0.8f);
    if (std::fabs(static_cast<double>(*high) - *low) > 2.0 && std::fabs(*low) < ROUNDABLE_LIMIT &&
        std::fabs(*high) < ROUNDABLE_LIMIT) {
        *low = static_cast<float>(RoundToInt(*low));
        *high = static_cast<float>(RoundToInt(*high));
    }
}

int CGraphManager::DrawSensorGraph(SensorGraphRequest* request) {
    if (request == nullptr || request->width <= 0 || request->height <= 0) {
        return 0;
    }
    CMemoryDC dc(request->width, request->height);
    dc.FillSolidRect(RECT{0, 0, request->width, request->height}, WHITE);
    const stAxes axes{{PLOT_LEFT, SENSOR_PLOT_TOP, request->width - SENSOR_PLOT_WIDTH_MARGIN,
                       request->height - SENSOR_PLOT_HEIGHT_MARGIN},
                      ScaledRange(request->xMin, request->xMax),
                      MakeFont(request->fontSize, FW_LIGHT, u"Arial")};
    const stPlot& plot = axes.plot;
    dc.FillSolidRect(RECT{plot.left, plot.top, plot.Right(), plot.Bottom()}, SENSOR_PLOT_COLOR);
    dc.SetBkColor(WHITE);
    if (plot.width > 0 && plot.height > 0) {
        const stRange value = ScaledRange(request->yMin, request->yMax);
        DrawTimeAxis(dc, axes);
        DrawValueAxes(dc, axes, value, nullptr);
        DrawUprightLabel(dc, axes, plot.left - 50, request->yLabel);
        DrawPlotFrame(dc, plot);
        DrawTitle(dc, MakeFont(20, FW_MEDIUM, u"Verdana"), SENSOR_TITLE_COLOR, request->width / 2, 30,
                  request->title);
        const CFont subTitleFont = MakeFont(14, FW_LIGHT, u"Verdana");
        DrawTitle(dc, subTitleFont, SENSOR_TITLE_COLOR, request->width / 2, 50, request->subTitle);
        DrawTitle(dc, subTitleFont, SENSOR_TITLE_COLOR, request->width / 2, 65, request->thirdLine);
        const RECT clip{plot.left, plot.top, plot.Right(), plot.Bottom()};
        dc.SelectClipRect(&clip);
        dc.SelectPen(PS_SOLID, request->curveWidth, SENSOR_CURVE_COLOR);
        CTList<C2DPoint> mapped;
        MapPoints(request->points, plot, axes.time, value, &mapped);
        DrawCurve(dc, request->curveMode, &mapped);
        mapped.DeleteAll();
        dc.SelectClipRect(nullptr);
    }
    return Finish(dc, request->file);
}

int CGraphManager::DrawMultiGraph(ClassGraphRequest* request) {
    if (request == nullptr || request->width <= 0 || request->height <= 0) {
        return 0;
    }
    CMemoryDC dc(request->width, request->height);
    dc.FillSolidRect(RECT{0, 0, request->width, request->height}, request->backgroundColor);
    float minTime = SENSOR_UNSET_MIN;
    float maxTime = SENSOR_UNSET_MAX;
    float firstMin = SENSOR_UNSET_MIN;
    float firstMax = SENSOR_UNSET_MAX;
    float secondMin = SENSOR_UNSET_MIN;
    float secondMax = SENSOR_UNSET_MAX;
    WidenBounds(request->firstRows, &minTime, &maxTime, &firstMin, &firstMax);
    WidenBounds(request->secondRows, &minTime, &maxTime, &secondMin, &secondMax);
    const stAxes axes{{PLOT_LEFT, MULTI_PLOT_TOP, request->width - MULTI_PLOT_WIDTH_MARGIN,
                       request->height - MULTI_PLOT_HEIGHT_MARGIN},
                      ScaledRange(minTime, maxTime),
                      MakeFont(request->fontSize, FW_LIGHT, u"Arial")};
    const stPlot& plot = axes.plot;
    dc.FillSolidRect(RECT{plot.left, plot.top, plot.Right(), plot.Bottom()}, request->plotColor);
    dc.SetBkColor(request->backgroundColor);
    if (plot.width > 0 && plot.height > 0) {
        const stRange first = RangeOfBounds(firstMin, firstMax);
        const stRange second = RangeOfBounds(secondMin, secondMax);
        const bool hasSecond = request->secondRows.GetCount() > 0;
        DrawValueAxes(dc, axes, first, hasSecond ? &second : nullptr);
        DrawTimeAxis(dc, axes);
        DrawUprightLabel(dc, axes, plot.left - 50, request->firstYLabel);
        DrawUprightLabel(dc, axes, plot.Right() + 55, request->secondYLabel);
        DrawPlotFrame(dc, plot);
        DrawTitle(dc, MakeFont(20, FW_MEDIUM, u"Verdana"), request->titleColor, request->width / 2, 20,
                  request->title);
        DrawTitle(dc, MakeFont(14, FW_NORMAL, u"Verdana"), request->titleColor, request->width / 2, 40,
                  request->classTitle);
        // The curves may run up into the legend, never past the plot's sides.
        const RECT clip{plot.left, 0, plot.Right(), plot.Bottom()};
        dc.SelectClipRect(&clip);
        const int limit = CurvesPerGroup(request->width);
        const stLegendGroup firstGroup = LegendGroup(request->firstRows, limit);
        const stLegendGroup secondGroup = LegendGroup(request->secondRows, limit);
        const int columns = firstGroup.columns + secondGroup.columns;
        const int column = columns > 0 ? plot.width / columns - 4 : LEGEND_COLUMN_WIDTH;
        dc.SelectFont(axes.axisFont, 0);
        DrawGroup(dc, axes, first, firstGroup, false, column, request->curveWidth);
        DrawGroup(dc, axes, second, secondGroup, true, column, request->curveWidth);
        dc.SelectClipRect(nullptr);
    }
    return Finish(dc, request->file);
}

void CGraphManager::SplineCurve(CTList<C2DPoint>* in, CTList<C2DPoint>* out) {
    if (in == nullptr || out == nullptr) {
        return;
    }
    std::vector<double> xs;
    std::vector<double> ys;
    CTListIterator<C2DPoint> each(in);
    for (C2DPoint* point = each.GetFirst(); point != nullptr; point = each.GetNext()) {
        xs.push_back(point->x);
        ys.push_back(point->y);
    }
    const int n = static_cast<int>(xs.size());
    if (n < 3) {
        for (int i = 0; i < n; ++i) {
            out->AddTail(new C2DPoint(static_cast<float>(xs[i]), static_cast<float>(ys[i])));
        }
        return;
    }
    // Points and tangents count from 1, slopes from -1 (two extended at each end).
    auto x = [&](int i) { return xs[i - 1]; };
    auto y = [&](int i) { return ys[i - 1]; };
    std::vector<double> slopes(static_cast<size_t>(n) + 3);
    auto m = [&](int i) -> double& { return slopes[i + 1]; };
    for (int i = 1; i <= n - 1; ++i) {
        const double h = x(i + 1) - x(i);
        m(i) = h > 0 ? (y(i + 1) - y(i)) / h : 0.0;
    }
    m(n) = 2 * m(n - 1) - m(n - 2);
    m(n + 1) = 2 * m(n) - m(n - 1);
    m(0) = 2 * m(1) - m(2);
    m(-1) = 2 * m(0) - m(1);
    std::vector<double> tangents(static_cast<size_t>(n) + 1);
    for (int i = 1; i <= n; ++i) {
        const double w1 = std::fabs(m(i + 1) - m(i));
        const double w2 = std::fabs(m(i - 1) - m(i - 2));
        tangents[i] = w1 + w2 == 0 ? (m(i - 1) + m(i)) / 2 : (w1 * m(i - 1) + w2 * m(i)) / (w1 + w2);
    }
    auto cubic = [&](int i, double d) {
        const double h = x(i + 1) - x(i);
        const double t0 = tangents[i];
        const double t1 = tangents[i + 1];
        return y(i) + t0 * d + (3 * m(i) - 2 * t0 - t1) * d * d / h +
               (t0 + t1 - 2 * m(i)) * d * d * d / (h * h);
    };
    for (int i = 1; i <= n - 1; ++i) {
        const double h = x(i + 1) - x(i);
        if (!(h > 0)) {
            out->AddTail(new C2DPoint(static_cast<float>(x(i)), static_cast<float>(y(i))));
            continue;
        }
        double sample = x(i);
        for (int k = 0; k < SPLINE_MAX_SAMPLES && (k == 0 || sample < x(i + 1)); ++k) {
            out->AddTail(
                new C2DPoint(static_cast<float>(sample), static_cast<float>(cubic(i, sample - x(i)))));
            sample += SPLINE_STEP * h;
        }
    }
    const double lastH = x(n) - x(n - 1);
    const double last = lastH > 0 ? cubic(n - 1, lastH) : y(n);
    out->AddTail(new C2DPoint(static_cast<float>(x(n)), static_cast<float>(last)));
}

void CGraphManager::BezierCurve(CTList<C2DPoint>* in, CTList<C2DPoint>* out, int32_t n) {
    if (in == nullptr || out == nullptr || n < 2) {
        return;
    }
    std::vector<C2DPoint> points;
    CTListIterator<C2DPoint> each(in);
    for (C2DPoint* point = each.GetFirst(); point != nullptr; point = each.GetNext()) {
        points.push_back(*point);
    }
    const int count = static_cast<int>(points.size());
    if (count == 0 || count > BEZIER_MAX_POINTS) {
        return;
    }
    const double step = 1.0 / (n - 1);
    double t = 0.0;
    for (int i = 0; i < n; ++i, t += step) {
        if (1.0 - t < BEZIER_END) {
            t = 1.0;
        }
        float x = 0.0f;
        float y = 0.0f;
        for (int j = 0; j < count; ++j) {
            const auto weight = static_cast<float>(BernsteinWeight(count - 1, j, t));
            x += weight * points[j].x;
            y += weight * points[j].y;
        }
        out->AddTail(new C2DPoint(x, y));
    }
}

double CGraphManager::BernsteinWeight(int32_t n, int32_t k, double t) {
    const double rising = t == 0 && k == 0 ? 1.0 : std::pow(t, k);
    const double falling = k == n && t == 1 ? 1.0 : std::pow(1 - t, n - k);
    return Binomial(n, k) * rising * falling;
}

double CGraphManager::Binomial(int32_t n, int32_t k) {
    if (n < 0 || k < 0 || k > n || n >= BEZIER_MAX_POINTS) {
        return 0.0;
    }
    return FACTORIALS[n] / (FACTORIALS[k] * FACTORIALS[n - k]);
}
