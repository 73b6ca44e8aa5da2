#pragma once

#include <cstdint>
#include <cstdio>

#include "app/view/tree_item.h"
#include "platform/ui/types.h"
#include "sdk/core/list.h"

constexpr int GRAPH_CURVE_CROSSES = 1;
constexpr int GRAPH_CURVE_LINES = 2;
constexpr int GRAPH_CURVE_SMOOTH = 3;
constexpr int GRAPH_CURVE_BEZIER = 4;

constexpr int CLASS_GRAPH_TEXT_SIZE = 512;
constexpr int CLASS_GRAPH_LABEL_SIZE = 64;
constexpr int GRAPH_CURVE_COLOR_COUNT = 12;
// The Bezier weights come from a table of 0! to 32!.
constexpr int BEZIER_MAX_POINTS = 33;

// One sensor's curve, as the log writer asks for it.
struct SensorGraphRequest {
    const char16_t* title;
    const char16_t* subTitle;
    // Null for none.
    const char16_t* thirdLine;
    // Carried, not drawn: the picture writes its own time label.
    const char16_t* xLabel;
    const char16_t* yLabel;
    int32_t width;
    int32_t height;
    // GRAPH_CURVE_CROSSES .. GRAPH_CURVE_BEZIER.
    int32_t curveMode;
    CTList<C2DPoint>* points;
    float xMin;
    float xMax;
    float yMin;
    float yMax;
    // Opened for writing in binary mode; null draws only.
    std::FILE* file;
    // Height of the axis font.
    int32_t fontSize;
    // GRAPHTHICKNESS: the curve pen's width.
    int32_t curveWidth;
};

// The curves of one device's rows of one or two sensor classes, each class on a value axis
// of its own.
struct ClassGraphRequest {
    char16_t title[CLASS_GRAPH_TEXT_SIZE];
    char16_t classTitle[CLASS_GRAPH_TEXT_SIZE];
    int32_t width;
    int32_t height;
    std::FILE* file;
    char16_t xLabel[CLASS_GRAPH_LABEL_SIZE];
    char16_t firstYLabel[CLASS_GRAPH_LABEL_SIZE];
    // Empty without second rows.
    char16_t secondYLabel[CLASS_GRAPH_LABEL_SIZE];
    int32_t fontSize;
    // The rows are not owned.
    CTList<CTreeItem> firstRows;
    CTList<CTreeItem> secondRows;
    COLORREF backgroundColor;
    COLORREF plotColor;
    COLORREF titleColor;
    int32_t curveWidth;
};

extern const COLORREF GRAPH_CURVE_COLORS[GRAPH_CURVE_COLOR_COUNT];

// A value axis around the smallest and largest value: each bound moved outwards by a fifth
// of its own size, in whole numbers when the axis spans more than 2.
void WidenValueRange(float min, float max, float* low, float* high);

// Draws the pictures of a recording off-screen and writes them as 24-bit BMP files. Keeps no
// state; every operation works on what it is given. A span of time or value that has no
// scale (no points, all values equal, not finite) is drawn over a range of its own, so that
// every grid loop ends.
class CGraphManager {
public:
    virtual ~CGraphManager() = default;

    // 1 when drawn and, with a file, every byte of it written.
    static int DrawSensorGraph(SensorGraphRequest* request);
    static int DrawMultiGraph(ClassGraphRequest* request);

    // Appends the smooth curve through the points (Akima's interpolation, five samples per
    // interval and the last point). Fewer than three points are copied as they are.
    static void SplineCurve(CTList<C2DPoint>* in, CTList<C2DPoint>* out);
    // Appends n points of the Bezier curve of the points; nothing for more than
    // BEZIER_MAX_POINTS points or fewer than 2 outputs.
    static void BezierCurve(CTList<C2DPoint>* in, CTList<C2DPoint>* out, int32_t n);
    static double BernsteinWeight(int32_t n, int32_t k, double t);
    // 0 outside 0 <= k <= n <= 32.
    static double Binomial(int32_t n, int32_t k);
};
