/*
 * Exercises the drawing and curve arithmetic behind recorded sensor pictures. The drawing tests
 * build point lists or tree rows, put them in a request, let CGraphManager write a BMP, and check
 * chosen header fields and pixels after parsing the file back. Where Python's imaging library is
 * present, some pictures are also decoded by it as a second opinion. The curve tests call the
 * spline, Bezier and range functions directly and compare them with values worked out by hand or
 * by another method. Point lists hold heap objects, so each owner here empties its list with
 * DeleteAll.
 */
#include "app/record/graph_manager.h"

#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "sdk/core/sensor.h"
#include "tests/app/record/bmp_reader.h"
#include "tests/temp_folder.h"

namespace {

// COLORREF keeps red in its lowest byte, so these constants read as blue, green, red. SENSOR_PLOT
// 0xFFEBF9 is red 249, green 235, blue 255, which is the order in which the decoder reports it.
constexpr COLORREF WHITE = 0xFFFFFF;
constexpr COLORREF BLACK = 0x000000;
constexpr COLORREF GRID_GREY = 0x808080;
constexpr COLORREF SENSOR_PLOT = 0xFFEBF9;
constexpr COLORREF BLUE = 0xFF0000;

// Owns the points it allocates. Copying is deleted because two objects holding the same pointers
// would both delete them on destruction.
struct stPoints {
    CTList<C2DPoint> list;
    // The limits start inverted, so the first ordinary point sets both ends. With no points they
    // stay inverted, and a request built from them carries a minimum above its maximum; the "no
    // points" case below depends on that.
    float minX = 1e35f, maxX = -1e35f, minY = 1e35f, maxY = -1e35f;

    stPoints() = default;
    stPoints(const stPoints&) = delete;
    ~stPoints() { list.DeleteAll(); }

    void Add(float x, float y) {
        list.AddTail(new C2DPoint(x, y));
        // The running limit is the first argument on purpose: a comparison with NaN is false, so
        // std::min and std::max then return the limit unchanged. A NaN point joins the list but
        // leaves the limits alone.
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
};

// Copies the points by value, so the caller can empty the list with DeleteAll and still inspect
// them.
std::vector<C2DPoint> Copy(CTList<C2DPoint>& list) {
    std::vector<C2DPoint> points;
    CTListIterator<C2DPoint> each(&list);
    for (C2DPoint* point = each.GetFirst(); point != nullptr; point = each.GetNext()) {
        points.push_back(*point);
    }
    return points;
}

// The request points at the list inside points, which must therefore outlive it, while the limits
// are copied now and miss any point added later. The y limits are the raw ones; tests that want a
// margin overwrite them through WidenValueRange.
SensorGraphRequest SensorRequest(stPoints& points, int width, int height, std::FILE* file) {
    return SensorGraphRequest{u"Board CPU Temperature",
                              u"Machine name : Desk",
                              nullptr,
                              u"Time (seconds)",
                              u"Temperature (\u00B0C)",
                              width,
                              height,
                              GRAPH_CURVE_SMOOTH,
                              &points.list,
                              points.minX,
                              points.maxX,
                              points.minY,
                              points.maxY,
                              file,
                              14,
                              2};
}

// Where the pictures worth a look are kept after the test.
std::string OutputFile(const std::string& name) {
    return std::string(CALVANEX_TEST_OUTPUT_DIR) + "/" + name;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Draws the request into the file and reads it back.
std::optional<stBmp> DrawToFile(const std::string& path, SensorGraphRequest request, int* result = nullptr) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    // The request came by value, so setting the handle here leaves the caller's copy as it was and
    // lets callers pass nullptr for the file.
    request.file = file;
    const int drawn = CGraphManager::DrawSensorGraph(&request);
    // The file has to be closed before it is read back, since buffered bytes might otherwise not
    // have reached it.
    std::fclose(file);
    if (result != nullptr) {
        *result = drawn;
    }
    return ParseBmp(ReadFile(path));
}

// The range is half open: top is counted and bottom is not, so 100 to 470 looks at 370 pixels.
int CountInColumn(const stBmp& bmp, int x, int top, int bottom, COLORREF color) {
    int count = 0;
    for (int y = top; y < bottom; ++y) {
        count += bmp.Pixel(x, y) == color ? 1 : 0;
    }
    return count;
}

// Ten minutes at 500 ms a point, the value steady at 50: the y range becomes 40..60.
TEST(SensorGraphTest, TenMinutesAt1280x960) {
    stPoints points;
    for (int i = 1; i <= 1200; ++i) {
        // Times run from 0.5 s to 600 s, so the last point fixes the end of the time scale that
        // the grid positions below are worked out from.
        points.Add(i * 0.5f, 50.0f);
    }
    SensorGraphRequest request = SensorRequest(points, 1280, 960, nullptr);
    // With both limits at 50 the data has no height. Moving each end out by a fifth of its value
    // gives 50 - 10 = 40 and 50 + 10 = 60, which puts the curve in the middle of the plot.
    WidenValueRange(points.minY, points.maxY, &request.yMin, &request.yMax);
    ASSERT_EQ(request.yMin, 40.0f);
    ASSERT_EQ(request.yMax, 60.0f);
    int drawn = 0;
    const std::optional<stBmp> bmp = DrawToFile(OutputFile("sensor_1280x960.bmp"), request, &drawn);
    EXPECT_EQ(drawn, 1);
    ASSERT_TRUE(bmp.has_value());

    EXPECT_EQ(bmp->type, 0x4D42);
    // A row of 1280 pixels takes 1280 * 3 = 3840 bytes, already a multiple of four, so no padding
    // enters the size. The 54 bytes in front are the 14-byte file header and the 40-byte info
    // header.
    EXPECT_EQ(bmp->fileSize, 54u + 3840u * 960u);
    EXPECT_EQ(bmp->bytes.size(), bmp->fileSize);
    EXPECT_EQ(bmp->reserved1, 0);
    EXPECT_EQ(bmp->reserved2, 0);
    EXPECT_EQ(bmp->pixelOffset, 54u);
    EXPECT_EQ(bmp->infoSize, 40u);
    EXPECT_EQ(bmp->width, 1280);
    EXPECT_EQ(bmp->height, 960);
    EXPECT_EQ(bmp->planes, 1);
    EXPECT_EQ(bmp->bitCount, 24);
    EXPECT_EQ(bmp->compression, 0u);
    EXPECT_EQ(bmp->imageSize, 3840u * 960u);
    EXPECT_EQ(bmp->xResolution, 0);
    EXPECT_EQ(bmp->yResolution, 0);
    EXPECT_EQ(bmp->coloursUsed, 0u);
    EXPECT_EQ(bmp->coloursImportant, 0u);

    // Plot at (80, 80), 1180 x 820; the frame on its edges; the curve at 50 halfway up.
    EXPECT_EQ(bmp->Pixel(5, 5), WHITE);
    EXPECT_EQ(bmp->Pixel(1275, 955), WHITE);
    EXPECT_EQ(bmp->Pixel(85, 100), SENSOR_PLOT);
    EXPECT_EQ(bmp->Pixel(80, 300), BLACK);
    EXPECT_EQ(bmp->Pixel(1259, 300), BLACK);
    EXPECT_EQ(bmp->Pixel(300, 899), BLACK);
    EXPECT_EQ(bmp->Pixel(1260, 300), WHITE);
    // The plot starts at y = 80 and is 820 high, so the middle value lies at 80 + 410 = 490. Ten
    // pixels higher the plot colour must show again.
    EXPECT_EQ(bmp->Pixel(640, 490), BLUE);
    EXPECT_EQ(bmp->Pixel(640, 480), SENSOR_PLOT);

    // A time step of 18 s is 35 pixels: dotted grid lines at 115 and 150, none between.
    for (int x : {115, 150, 185}) {
        // Counting stops at 470 to stay above the curve at 490. A dotted line colours about every
        // other pixel, some 185 of the 370, so the bounds reject both a solid line and a missing
        // one.
        const int grey = CountInColumn(*bmp, x, 100, 470, GRID_GREY);
        EXPECT_GT(grey, 150) << x;
        EXPECT_LT(grey, 220) << x;
    }
    // Between them only the value grid's dotted rows cross, every 41 pixels.
    EXPECT_LT(CountInColumn(*bmp, 100, 100, 470, GRID_GREY), 20);
    EXPECT_LT(CountInColumn(*bmp, 130, 100, 470, GRID_GREY), 20);

    const std::vector<std::string> decoded =
        DecodeWithPillow(OutputFile("sensor_1280x960.bmp"), {{85, 100}, {640, 490}, {80, 300}, {5, 5}});
    // Skipping comes last so that the checks above have already run and can still fail the test;
    // without the library only the comparison with the second decoder is lost.
    if (decoded.empty()) {
        GTEST_SKIP() << "Python's imaging library is not installed";
    }
    EXPECT_EQ(decoded, (std::vector<std::string>{"BMP 1280 960 RGB", "249 235 255", "0 0 255", "0 0 0",
                                                 "255 255 255"}));
}

TEST(SensorGraphTest, RowsArePaddedToFourBytesWithZeros) {
    TempFolder folder;
    stPoints points;
    for (int i = 0; i < 10; ++i) {
        // The values repeat 0, 1, 2, so the raw range 0 to 2 is used as it stands, without
        // widening.
        points.Add(static_cast<float>(i), static_cast<float>(i % 3));
    }
    const std::optional<stBmp> bmp =
        DrawToFile(folder.File("small.bmp"), SensorRequest(points, 750, 500, nullptr));
    ASSERT_TRUE(bmp.has_value());
    EXPECT_EQ(bmp->Stride(), 2252u);
    EXPECT_EQ(bmp->fileSize, 54u + 2252u * 500u);
    EXPECT_EQ(bmp->bytes.size(), bmp->fileSize);
    for (int row = 0; row < 500; ++row) {
        // 750 pixels fill 2250 bytes and the stride rounds that up to 2252, leaving two bytes at
        // the end of each row. For row 0 they start at 54 + 2250 = 2304, for row 1 at 4556.
        const size_t padding = 54 + static_cast<size_t>(row) * 2252 + 2250;
        ASSERT_EQ(bmp->bytes.substr(padding, 2), std::string(2, '\0')) << row;
    }
    // Plot of 650 x 360 from (80, 80): its last column and row are the frame.
    EXPECT_EQ(bmp->Pixel(729, 200), BLACK);
    EXPECT_EQ(bmp->Pixel(300, 439), BLACK);
    EXPECT_EQ(bmp->Pixel(731, 200), WHITE);

    const std::vector<std::string> decoded = DecodeWithPillow(folder.File("small.bmp"), {{729, 200}});
    if (decoded.empty()) {
        GTEST_SKIP() << "Python's imaging library is not installed";
    }
    EXPECT_EQ(decoded, (std::vector<std::string>{"BMP 750 500 RGB", "0 0 0"}));
}

// Points and ranges without a scale still give a whole picture, in bounded time.
TEST(SensorGraphTest, CurvesWithoutAScaleAreDrawnWithoutEndlessGrids) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    struct {
        const char* why;
        std::vector<C2DPoint> points;
    } cases[] = {
        {"no points", {}},
        {"one point", {{0.5f, 3.0f}}},
        {"two points", {{0.5f, 3.0f}, {1.0f, 4.0f}}},
        {"all zero", {{0.5f, 0.0f}, {1.0f, 0.0f}, {1.5f, 0.0f}}},
        {"one time", {{2.0f, 1.0f}, {2.0f, 2.0f}, {2.0f, 3.0f}}},
        {"not a number", {{0.5f, nan}, {1.0f, 1.0f}, {1.5f, 2.0f}}},
        {"infinite", {{0.5f, inf}, {1.0f, -inf}, {1.5f, 2.0f}}},
        {"huge", {{0.5f, 3e38f}, {1.0f, -3e38f}, {1.5f, 0.0f}}},
    };
    TempFolder folder;
    int picture = 0;
    for (const auto& c : cases) {
        // Numbers the cases from 1 for the kept file names, so no_scale_1.bmp is the case without
        // points. Inserting a case shifts the names after it.
        ++picture;
        // Stepping through the modes relies on their constants being consecutive integers from
        // GRAPH_CURVE_CROSSES to GRAPH_CURVE_BEZIER.
        for (int mode = GRAPH_CURVE_CROSSES; mode <= GRAPH_CURVE_BEZIER; ++mode) {
            stPoints points;
            for (const C2DPoint& point : c.points) {
                points.Add(point.x, point.y);
            }
            SensorGraphRequest request = SensorRequest(points, 750, 500, nullptr);
            request.curveMode = mode;
            // The limits go in as collected, so this call also meets inverted, infinite and very
            // large bounds, and the renderer has to cope with whatever comes out.
            WidenValueRange(points.minY, points.maxY, &request.yMin, &request.yMax);
            int drawn = 0;
            // The smooth curves, as the recordings draw them, are kept for a look.
            const std::string path = mode == GRAPH_CURVE_SMOOTH
                                         ? OutputFile("no_scale_" + std::to_string(picture) + ".bmp")
                                         : folder.File("edge.bmp");
            const std::optional<stBmp> bmp = DrawToFile(path, request, &drawn);
            EXPECT_EQ(drawn, 1) << c.why << " mode " << mode;
            ASSERT_TRUE(bmp.has_value()) << c.why;
            // This pixel lies five to the right of and five below the plot's corner at (80, 80),
            // so it shows that the plot area was filled even where no sensible curve exists.
            EXPECT_EQ(bmp->Pixel(85, 85), SENSOR_PLOT) << c.why << " mode " << mode;
        }
    }
}

// Rows of one device as the builders fill them: a point every 500 ms.
class MultiGraphTest : public testing::Test {
protected:
    // The fixture owns the rows, while the requests only list the same pointers. Deleting them
    // through a request as well would free them twice.
    ~MultiGraphTest() override { rows.DeleteAll(); }

    CTreeItem* AddRow(const char16_t* name, int classCode, int index, float value) {
        // The last argument joins the class code and the index within the class in one id, so the
        // index must not reach into the bits the class code uses.
        auto* row = new CTreeItem2(name, 0, 0, index, classCode | index);
        for (uint32_t ms = 500; ms <= 30000; ms += 500) {
            // Adds sixty points forming a sawtooth with a period of 3 s: the offset climbs from 0
            // to 2.5 in steps of 0.5 and falls back to 0 at 3000, 6000 and so on. Each row thus
            // has a real span to scale.
            row->AddGraphPoint(ms, value + static_cast<float>(ms % 3000) / 1000.0f);
        }
        rows.AddTail(row);
        return row;
    }

    TempFolder folder;
    CTList<CTreeItem> rows;
};

TEST_F(MultiGraphTest, ThreeTemperaturesOnTheLeftAndTwoFansDashedOnTheRight) {
    ClassGraphRequest request{};
    request.firstRows.AddTail(AddRow(u"CPU", SENSOR_CLASS_TEMPERATURE, 0, 40.0f));
    request.firstRows.AddTail(AddRow(u"System", SENSOR_CLASS_TEMPERATURE, 1, 45.0f));
    request.firstRows.AddTail(AddRow(u"Aux", SENSOR_CLASS_TEMPERATURE, 2, 50.0f));
    request.secondRows.AddTail(AddRow(u"CPU Fan", SENSOR_CLASS_FAN, 0, 1000.0f));
    request.secondRows.AddTail(AddRow(u"Case Fan", SENSOR_CLASS_FAN, 1, 1200.0f));
    // copy writes no terminator. The text ends properly only because request{} zeroed the arrays,
    // and each count must match the length of its literal.
    std::u16string_view(u"Board").copy(request.title, 5);
    std::u16string_view(u"Temperatures - Fans").copy(request.classTitle, 19);
    std::u16string_view(u"Temperature (\u00B0C)").copy(request.firstYLabel, 16);
    std::u16string_view(u"Rotation Speed (RPM)").copy(request.secondYLabel, 20);
    request.width = 1280;
    request.height = 960;
    request.fontSize = 14;
    request.backgroundColor = WHITE;
    request.plotColor = 0xF9EAEA;
    request.titleColor = 0x800000;
    request.curveWidth = 2;
    std::FILE* file = std::fopen(OutputFile("multi_1280x960.bmp").c_str(), "wb");
    request.file = file;
    EXPECT_EQ(CGraphManager::DrawMultiGraph(&request), 1);
    std::fclose(file);
    const std::optional<stBmp> bmp = ParseBmp(ReadFile(OutputFile("multi_1280x960.bmp")));
    ASSERT_TRUE(bmp.has_value());
    EXPECT_EQ(bmp->fileSize, 54u + 3840u * 960u);

    // Plot (80, 100), 1120 x 810; legend columns 1120 / 3 - 4 = 369 pixels wide.
    EXPECT_EQ(bmp->Pixel(85, 105), 0xF9EAEAu);
    EXPECT_EQ(bmp->Pixel(80, 500), BLACK);
    EXPECT_EQ(bmp->Pixel(1199, 500), BLACK);
    struct {
        int x, y;
        COLORREF color;
        const char* what;
    } legend[] = {
        {95, 60, GRAPH_CURVE_COLORS[0], "first temperature, first row"},
        {95, 78, GRAPH_CURVE_COLORS[1], "second temperature, second row"},
        {464, 60, GRAPH_CURVE_COLORS[2], "third temperature, second column"},
        {834, 60, GRAPH_CURVE_COLORS[11], "first fan, from the table's end"},
        {834, 78, GRAPH_CURVE_COLORS[10], "second fan"},
        {300, 50, BLACK, "the temperatures' legend box, two columns"},
        {817, 70, BLACK, "its right edge"},
        {826, 70, BLACK, "the fans' legend box, one column"},
        {1000, 91 - 1, BLACK, "its bottom edge"},
    };
    // The second column starts one column width after the first, 95 + 369 = 464, and legend rows
    // are 18 pixels apart, 60 and 78. The fans take their colours from the end of the table, away
    // from those of the temperatures.
    for (const auto& entry : legend) {
        EXPECT_EQ(bmp->Pixel(entry.x, entry.y), entry.color) << entry.what;
    }
    // The fans' lines are dashed: their gaps show the background.
    int gaps = 0;
    // The scan follows the first fan's legend line at y = 60, where pixel 834 was just found
    // coloured. A background pixel on the same line therefore means a gap in the dashes.
    for (int x = 831; x < 851; ++x) {
        gaps += bmp->Pixel(x, 60) == WHITE ? 1 : 0;
    }
    EXPECT_GT(gaps, 0);

    const std::vector<std::string> decoded =
        DecodeWithPillow(OutputFile("multi_1280x960.bmp"), {{95, 60}, {834, 60}});
    if (decoded.empty()) {
        GTEST_SKIP() << "Python's imaging library is not installed";
    }
    EXPECT_EQ(decoded, (std::vector<std::string>{"BMP 1280 960 RGB", "255 0 0", "0 255 255"}));
}

TEST_F(MultiGraphTest, RowsWithoutPointsStillGiveAPicture) {
    ClassGraphRequest request{};
    request.firstRows.AddTail(AddRow(u"CPU", SENSOR_CLASS_TEMPERATURE, 0, 40.0f));
    // This row never gets a point, so the renderer has to handle it beside a row that has sixty.
    auto* idle = new CTreeItem2(u"Idle", 0, 0, 1, SENSOR_CLASS_TEMPERATURE | 1);
    rows.AddTail(idle);
    request.firstRows.AddTail(idle);
    request.width = 750;
    request.height = 500;
    request.fontSize = 14;
    request.plotColor = 0xF9EAEA;
    request.curveWidth = 1;
    EXPECT_EQ(CGraphManager::DrawMultiGraph(&request), 1);
    // Goes further than the idle row: no rows at all, and the font size, curve width and colours
    // left at zero. Drawing must still report success.
    ClassGraphRequest empty{};
    empty.width = 750;
    empty.height = 500;
    EXPECT_EQ(CGraphManager::DrawMultiGraph(&empty), 1);
}

TEST(SplineCurveTest, AkimaCubicThroughThreePoints) {
    // Slopes 1 and -1, extended to 3, 5 before and -3, -5 after; tangents 2, 0, -2. The first
    // interval's cubic is 2d - d^2, the second's 1 - d^2.
    stPoints in;
    in.Add(0.0f, 0.0f);
    in.Add(1.0f, 1.0f);
    in.Add(2.0f, 0.0f);
    CTList<C2DPoint> out;
    CGraphManager::SplineCurve(&in.list, &out);
    // The samples are copied and the list emptied before the first ASSERT, because a failing
    // ASSERT returns at once and would leave the points undeleted.
    const std::vector<C2DPoint> samples = Copy(out);
    out.DeleteAll();
    ASSERT_GE(samples.size(), 10u);
    ASSERT_LE(samples.size(), 12u);
    for (const C2DPoint& sample : samples) {
        // d is the distance from the start of the sample's interval. Halfway along either one the
        // expected value is 0.75: 2 * 0.5 - 0.25 in the first, 1 - 0.25 in the second.
        const double d = sample.x <= 1.0f ? sample.x : sample.x - 1.0;
        const double expected = sample.x <= 1.0f ? 2 * d - d * d : 1 - d * d;
        EXPECT_NEAR(sample.y, expected, 1e-5) << sample.x;
    }
    EXPECT_FLOAT_EQ(samples.front().x, 0.0f);
    EXPECT_FLOAT_EQ(samples.back().x, 2.0f);
    EXPECT_NEAR(samples.back().y, 0.0f, 1e-5);
}

TEST(SplineCurveTest, StraightDataStaysStraightAndShortInputIsCopied) {
    stPoints line;
    // The spacing is uneven on purpose. All slopes are nearly 2, so the slope differences that
    // Akima's method uses as weights almost vanish, and the tangent must still come out as 2.
    for (float x : {0.0f, 0.7f, 1.1f, 3.0f, 3.2f, 6.5f}) {
        line.Add(x, 2 * x + 1);
    }
    CTList<C2DPoint> out;
    CGraphManager::SplineCurve(&line.list, &out);
    for (const C2DPoint& sample : Copy(out)) {
        EXPECT_NEAR(sample.y, 2 * sample.x + 1, 1e-4) << sample.x;
    }
    out.DeleteAll();

    // Akima's method is only applied from three points on; with 0, 1 or 2 the output must have as
    // many points as the input. The list is emptied after each pass so that the count belongs to
    // one call.
    for (int n = 0; n < 3; ++n) {
        stPoints few;
        for (int i = 0; i < n; ++i) {
            few.Add(static_cast<float>(i), 5.0f);
        }
        CGraphManager::SplineCurve(&few.list, &out);
        EXPECT_EQ(out.GetCount(), n);
        out.DeleteAll();
    }

    // Equal times make each interval zero wide, where a plain slope would divide by zero. Only
    // finite results are asked for, not a particular shape.
    stPoints sameTime;
    for (float y : {1.0f, 2.0f, 3.0f, 4.0f}) {
        sameTime.Add(1.0f, y);
    }
    CGraphManager::SplineCurve(&sameTime.list, &out);
    for (const C2DPoint& sample : Copy(out)) {
        EXPECT_TRUE(std::isfinite(sample.y));
    }
    out.DeleteAll();
}

// De Casteljau's construction: repeated linear interpolation of the control points.
C2DPoint DeCasteljau(std::vector<C2DPoint> points, double t) {
    // Each pass leaves one point fewer, until points[0] is the point on the curve. Working from
    // left to right in place is correct because points[i + 1] still holds the previous level's
    // value when points[i] is computed. The vector must hold at least one point, and it is passed
    // by value because it gets overwritten.
    for (size_t level = points.size(); level > 1; --level) {
        for (size_t i = 0; i + 1 < level; ++i) {
            points[i].x = static_cast<float>((1 - t) * points[i].x + t * points[i + 1].x);
            points[i].y = static_cast<float>((1 - t) * points[i].y + t * points[i + 1].y);
        }
    }
    return points[0];
}

TEST(BezierCurveTest, AgreesWithDeCasteljau) {
    const std::vector<C2DPoint> control = {{0, 0}, {10, 40}, {30, -20}, {50, 10}, {60, 0}};
    stPoints in;
    for (const C2DPoint& point : control) {
        in.Add(point.x, point.y);
    }
    CTList<C2DPoint> out;
    CGraphManager::BezierCurve(&in.list, &out, 11);
    const std::vector<C2DPoint> curve = Copy(out);
    out.DeleteAll();
    ASSERT_EQ(curve.size(), 11u);
    for (size_t i = 0; i < curve.size(); ++i) {
        // Eleven samples include both ends, so sample i belongs to t = i / 10. At t = 0.5 the
        // weights 1, 4, 6, 4, 1 over 16 give x = 480 / 16 = 30 and y = 80 / 16 = 5.
        const C2DPoint expected = DeCasteljau(control, i / 10.0);
        EXPECT_NEAR(curve[i].x, expected.x, 1e-3) << i;
        EXPECT_NEAR(curve[i].y, expected.y, 1e-3) << i;
    }
    EXPECT_FLOAT_EQ(curve.back().x, 60.0f);

    // One point above the limit must give no curve at all, rather than one drawn through the first
    // points.
    stPoints tooMany;
    for (int i = 0; i < BEZIER_MAX_POINTS + 1; ++i) {
        tooMany.Add(static_cast<float>(i), 0.0f);
    }
    CGraphManager::BezierCurve(&tooMany.list, &out, 11);
    EXPECT_EQ(out.GetCount(), 0);
}

TEST(BezierCurveTest, BinomialsArePascalsTriangle) {
    std::vector<double> row = {1};
    for (int n = 0; n < BEZIER_MAX_POINTS; ++n) {
        for (int k = 0; k <= n; ++k) {
            EXPECT_DOUBLE_EQ(CGraphManager::Binomial(n, k), row[k]) << n << " " << k;
        }
        // The next row starts out as all ones, which already settles its two ends; the loop fills
        // the inside with sums of neighbours. From 1, 2, 1 it makes 1, 3, 3, 1.
        std::vector<double> next(row.size() + 1, 1);
        for (size_t k = 1; k < row.size(); ++k) {
            next[k] = row[k - 1] + row[k];
        }
        row = next;
    }
    // Arguments outside the supported range, k above n and a negative n yield 0 instead of reading
    // beyond a table or failing.
    EXPECT_EQ(CGraphManager::Binomial(33, 1), 0.0);
    EXPECT_EQ(CGraphManager::Binomial(4, 5), 0.0);
    EXPECT_EQ(CGraphManager::Binomial(-1, 0), 0.0);
    // The first two weights contain zero to the power of zero, which has to count as 1 or the
    // curve would miss its end points. The third is 2 * 0.5 * 0.5 = 0.5.
    EXPECT_DOUBLE_EQ(CGraphManager::BernsteinWeight(3, 0, 0.0), 1.0);
    EXPECT_DOUBLE_EQ(CGraphManager::BernsteinWeight(3, 3, 1.0), 1.0);
    EXPECT_DOUBLE_EQ(CGraphManager::BernsteinWeight(2, 1, 0.5), 0.5);
}

TEST(WidenValueRangeTest, BoundsMoveOutByAFifthAndRoundAboveASpanOfTwo) {
    struct {
        float min, max, low, high;
    } cases[] = {
        {40.0f, 60.0f, 32.0f, 72.0f}, {-10.0f, -5.0f, -12.0f, -4.0f},
        {0.0f, 0.0f, 0.0f, 0.0f},                                // no span: the renderer gives it one
        {1.0f, 1.5f, 0.8f, 1.8f},                                // spans less than 2: not rounded
        {1.1f, 2.3f, 0.88f, 2.76f},   {2.0f, 4.0f, 2.0f, 5.0f},  // 1.6 .. 4.8 spans more: rounded
    };
    for (const auto& c : cases) {
        float low = 0.0f;
        float high = 0.0f;
        // The margin is a fifth of each bound's magnitude, not of the span: 40 to 60 becomes 40 -
        // 8 and 60 + 12, while -10 to -5 becomes -12 and -4. The span that decides about rounding
        // is the widened one, so 1.1 to 2.3 gives 0.88 to 2.76, spans 1.88 and stays unrounded.
        WidenValueRange(c.min, c.max, &low, &high);
        EXPECT_FLOAT_EQ(low, c.low) << c.min;
        EXPECT_FLOAT_EQ(high, c.high) << c.max;
    }
}

}  // namespace
