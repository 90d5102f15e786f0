// The formula engine's tree, boxes and drawing, run with callbacks that give
// every token bottom -5, top 20 and 10 px per byte (so M = 10) and record
// what is drawn in the engine's own coordinates (y up).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/figure_text.h"
#include "render/math_draw.h"
#include "render/math_tree.h"

namespace math_layout_test {

struct Polyline {
  std::vector<double> x, y;
  int32_t width;
  std::vector<int> colour;  // empty: the caller's default
};

struct Engine {
  std::vector<uint8_t> scratch;
  MathLabelState memory{};
  MathLayoutContext c;
  MathBox* root = nullptr;
  std::vector<std::string> measured;  // texts handed to the measure callback
  std::vector<std::string> texts;     // "text@x,y" (+ " italic", " rgb")
  std::vector<Polyline> lines;

  explicit Engine(size_t size = 1 << 16) : scratch(size) {}

  static void measure(const char* text, int32_t count, int32_t, bool, bool, MathBox* box,
                      void* user) {
    static_cast<Engine*>(user)->measured.emplace_back(text, size_t(count));
    box->bottom = -5;
    box->top = 20;
    box->width = 10.0 * count;
  }
  static void text(const char* text, int32_t count, int32_t, bool italic, bool, const uint8_t* rgb,
                   double x, double y, void* user) {
    std::string s = std::string(text, size_t(count)) + "@" + std::to_string(int(x)) + "," +
                    std::to_string(int(y)) + (italic ? " italic" : "");
    if (rgb) {
      s += ' ';
      s += std::to_string(rgb[0]) + "," + std::to_string(rgb[1]) + "," + std::to_string(rgb[2]);
    }
    static_cast<Engine*>(user)->texts.push_back(s);
  }
  static void polyline(const double* x, const double* y, int32_t n, int32_t width,
                       const uint8_t* rgb, void* user) {
    Polyline p{std::vector<double>(x, x + n), std::vector<double>(y, y + n), width, {}};
    if (rgb) p.colour = {rgb[0], rgb[1], rgb[2]};
    static_cast<Engine*>(user)->lines.push_back(p);
  }

  std::string source;  // the drawing pass reads it again

  int layout(const std::string& mathml) {
    source = mathml;
    measured.clear();
    memory = MathLabelState{};
    memory.scratchBase = scratch.data();
    memory.scratchCapacity = int32_t(scratch.size());
    initMathLayout(&c, 1);
    setMathDrawingCallbacks(&c, measure, text, polyline, this);
    setMathAllocator(&c, allocMathScratch, freeMathScratch, &memory);
    return layoutMath(&c, source.data(), int32_t(source.size()), &root);
  }
  int draw(bool debug = false) {
    c.debugBoxes = c.debugAnchors = debug;
    return drawMath(&c);
  }
  MathNode& node(int i) { return c.nodeTable->nodes[i]; }
  MathBox& box(int i) { return node(i).box; }
  ~Engine() { freeMathLayout(&c); }
};

TEST(MathTree, ScriptLevelsAndSpacing) {
  Engine e;
  ASSERT_EQ(e.layout("<math><msub><mi>x</mi><mrow><mn>2</mn></mrow></msub></math>"), 0);
  EXPECT_EQ(e.node(2).scriptLevel, 0);
  EXPECT_EQ(e.node(3).scriptLevel, 1);
  EXPECT_EQ(e.node(4).scriptLevel, 1);  // inherited inside the script
  ASSERT_EQ(e.layout("<math><msup><mi>x</mi><mn>2</mn></msup><matrix><matrixrow><cn>1</cn>"
                     "</matrixrow><matrixrow><cn>2</cn></matrixrow></matrix></math>"),
            0);
  EXPECT_EQ(e.node(4).element, MathMatrix);
  for (int k : {5, 6, 7, 8}) EXPECT_EQ(e.node(k).scriptLevel, 1) << k;

  // Signs: prefix as first child, infix later; M = 10.
  ASSERT_EQ(e.layout("<math><mrow><mo>-</mo><mi>x</mi><mo>-</mo><mo>,</mo><mo>=</mo>"
                     "<mo>&CenterDot;</mo></mrow></math>"),
            0);
  struct {
    int node;
    double lspace, rspace;
  } spacing[] = {{2, 0, 1}, {4, 3, 3}, {5, 0, 2}, {6, 5, 5}, {7, 1, 1}};
  for (auto s : spacing) {
    EXPECT_DOUBLE_EQ(e.node(s.node).lspace, s.lspace) << s.node;
    EXPECT_DOUBLE_EQ(e.node(s.node).rspace, s.rspace) << s.node;
  }
  EXPECT_EQ(e.measured[2], "\u2212");        // the minus becomes U+2212
  EXPECT_DOUBLE_EQ(e.box(2).width, 30 + 1);  // three bytes of UTF-8
  EXPECT_DOUBLE_EQ(e.box(4).x, 31 + 10 + 3);
  EXPECT_DOUBLE_EQ(e.box(4).width, 30 + 6);
}

TEST(MathTree, OperatorsAndStretchyCharacters) {
  Engine e;
  ASSERT_EQ(e.layout("<math><mo>&InvisibleTimes;</mo><mo>(</mo><mo>((</mo><mo>&OverBrace;</mo>"
                     "<mo>_</mo><mo>&ApplyFunction;</mo></math>"),
            0);
  // The invisible operator: measured empty, 0.05 M on each side.
  EXPECT_EQ(e.measured[2], "");
  EXPECT_DOUBLE_EQ(e.node(1).lspace, 0.5);
  EXPECT_DOUBLE_EQ(e.box(1).width, 1);
  EXPECT_DOUBLE_EQ(e.box(2).width, 2);  // a fence is 0.2 M wide
  EXPECT_TRUE(e.node(2).verticalStretch);
  EXPECT_DOUBLE_EQ(e.box(3).width, 20);  // two characters: a text
  EXPECT_FALSE(e.node(3).verticalStretch);
  EXPECT_TRUE(e.node(4).horizontalStretch);
  EXPECT_DOUBLE_EQ(e.box(4).top, 2);
  EXPECT_DOUBLE_EQ(e.box(5).bottom, -0.5);
  EXPECT_DOUBLE_EQ(e.box(6).width, 0);
}

TEST(MathTree, ColoursAndFences) {
  struct Case {
    const char* colour;
    bool set;
    int r, g, b;
  } cases[] = {{"#F00", true, 255, 0, 0},   {"red", true, 255, 0, 0},
               {"#f80", true, 255, 136, 0}, {"#00ff80", true, 0, 255, 128},
               {"#ff00", false, 0, 0, 0},   {"Red", false, 0, 0, 0},
               {"teal", true, 0, 128, 128}, {"#zz0", true, 0, 0, 0}};
  for (const Case& c : cases) {
    Engine e;
    std::string text =
        std::string("<math><mstyle><mi color='") + c.colour + "'>x</mi></mstyle></math>";
    ASSERT_EQ(e.layout(text), 0) << c.colour;
    const MathNode& n = e.node(2);
    EXPECT_EQ(bool(n.colourSet), c.set) << c.colour;
    std::vector<int> rgb{n.colour[0], n.colour[1], n.colour[2]};
    if (c.set) {
      EXPECT_EQ(rgb, (std::vector<int>{c.r, c.g, c.b})) << c.colour;
    }
  }
  Engine e;
  ASSERT_EQ(e.layout("<math><merror><mi>a</mi><mi color='#ff00'>b</mi></merror>"
                     "<mfenced open='' close=']'><mi>c</mi></mfenced>"
                     "<mfenced open='[' close='}'><mi>d</mi></mfenced></math>"),
            0);
  EXPECT_TRUE(e.node(2).colourSet);   // red from merror
  EXPECT_FALSE(e.node(3).colourSet);  // an unknown colour: the default, not the parent's
  EXPECT_EQ(e.node(4).openFence, 0);
  EXPECT_EQ(e.node(4).closeFence, u')');  // the empty value ended the scan
  EXPECT_EQ(e.node(6).openFence, u'[');
  EXPECT_EQ(e.node(6).closeFence, u'}');
}

TEST(MathLayout, Boxes) {
  Engine e;
  ASSERT_EQ(e.layout("<math><mfrac><mn>1</mn><mn>2</mn></mfrac></math>"), 0);
  EXPECT_DOUBLE_EQ(e.box(1).width, 10);
  EXPECT_DOUBLE_EQ(e.box(1).top, 27);
  EXPECT_DOUBLE_EQ(e.box(1).bottom, -27);
  EXPECT_DOUBLE_EQ(e.box(2).y, 7);
  EXPECT_DOUBLE_EQ(e.box(3).y, -22);

  ASSERT_EQ(e.layout("<math><mtable><mtr><mtd><mi>a</mi></mtd><mtd><mi>b</mi></mtd><mtd><mi>c</mi>"
                     "</mtd></mtr><mtr><mtd><mi>d</mi></mtd><mtd><mi>e</mi></mtd><mtd><mi>f</mi>"
                     "</mtd></mtr></mtable></math>"),
            0);
  EXPECT_DOUBLE_EQ(e.box(1).width, 50);
  EXPECT_DOUBLE_EQ(e.box(1).bottom, -26.5);
  EXPECT_DOUBLE_EQ(e.box(1).top, 26.5);
  EXPECT_DOUBLE_EQ(e.box(5).x, 20);      // the second cell: one column and a gap along
  EXPECT_DOUBLE_EQ(e.box(3).y, 6.5);     // first row: 26.5 - 20
  EXPECT_DOUBLE_EQ(e.box(10).y, -21.5);  // second row: 6.5 - 5 - 3 - 20

  ASSERT_EQ(e.layout("<math><mrow><mo>(</mo><mfrac><mn>1</mn><mn>2</mn></mfrac><mo>)</mo></mrow>"
                     "</math>"),
            0);
  for (int fence : {2, 6}) {
    EXPECT_DOUBLE_EQ(e.box(fence).top, 27) << fence;
    EXPECT_DOUBLE_EQ(e.box(fence).bottom, -27) << fence;
  }
  EXPECT_DOUBLE_EQ(e.box(6).x, 12);

  ASSERT_EQ(e.layout("<math><munder><mi>abc</mi><mo>&UnderBrace;</mo></munder></math>"), 0);
  EXPECT_DOUBLE_EQ(e.box(3).width, 30);
  EXPECT_DOUBLE_EQ(e.box(3).x, 0);
  EXPECT_DOUBLE_EQ(e.box(3).y, -5 - 2 - 1);  // g = 0.1 M below the base's bottom
  EXPECT_DOUBLE_EQ(e.box(1).bottom, -5 - 4 - 1);

  // Scripts: a tall subscript hangs from the baseline, the superscript
  // stands on the base's top.
  ASSERT_EQ(e.layout("<math><msubsup><mi>x</mi><mi>i</mi><mi>jk</mi></msubsup></math>"), 0);
  EXPECT_DOUBLE_EQ(e.box(1).width, 30);
  EXPECT_DOUBLE_EQ(e.box(3).y, -20);
  EXPECT_DOUBLE_EQ(e.box(4).y, 20);
  EXPECT_DOUBLE_EQ(e.box(1).top, 40);
  EXPECT_DOUBLE_EQ(e.box(1).bottom, -25);

  // Roots: a narrow index sits in the hook, a wide one widens the root.
  ASSERT_EQ(e.layout("<math><mroot><mfrac><mi>a</mi><mi>b</mi></mfrac><mn>3</mn></mroot>"
                     "<mroot><mi>x</mi><mn>3</mn></mroot><msqrt><mi>y</mi></msqrt></math>"),
            0);
  EXPECT_DOUBLE_EQ(e.box(2).x, 27);  // H = 54: the index fits the hook
  EXPECT_NEAR(e.box(5).x, 10.8, 1e-12);
  EXPECT_DOUBLE_EQ(e.box(5).y, 5);
  EXPECT_DOUBLE_EQ(e.box(1).width, 37);
  EXPECT_DOUBLE_EQ(e.box(7).x, 15);  // H = 25: the index goes first
  EXPECT_DOUBLE_EQ(e.box(8).x, 0);
  EXPECT_DOUBLE_EQ(e.box(8).y, 12.5);
  EXPECT_DOUBLE_EQ(e.box(6).width, 25);
  EXPECT_DOUBLE_EQ(e.box(10).x, 12.5);
  EXPECT_DOUBLE_EQ(e.box(9).width, 22.5);
  EXPECT_DOUBLE_EQ(e.box(9).top, 22);

  // An empty row has the height of M; mfenced adds its margins.
  ASSERT_EQ(e.layout("<math><mrow/><mfenced/></math>"), 0);
  EXPECT_DOUBLE_EQ(e.box(1).top, 20);
  EXPECT_DOUBLE_EQ(e.box(1).width, 0);
  EXPECT_DOUBLE_EQ(e.box(2).width, 8);
}

TEST(MathLayout, Failures) {
  struct Case {
    const char* text;
    int status;
  } cases[] = {
      {"<math></math>", 5},
      {"<math><mrow>x</mrow></math>", 6},
      {"<math><ms>x</ms></math>", 6},
      {"x+1", 6},
      {"<math><pi><mi>x</mi></pi></math>", 5},
      {"<math><mtable><mtd><mi>x</mi></mtd></mtable></math>", 5},
      {"<math><mtr><mtd><mi>x</mi></mtd></mtr></math>", 5},
      {"<math><mi>x</mo></math>", 5},
      {"<math><mfrac><mi>x</mi></mfrac></math>", 5},
      {"<math><msubsup><mi>x</mi><mi>y</mi></msubsup></math>", 5},
      {"<math><mi>x</mi></math><math><mi>y</mi></math>", 4},
      {"<math><mi>x</mi>", 3},
      {"<math><mi>x</mi", 12},
      {"<", 12},
  };
  for (const Case& c : cases) {
    Engine e;
    EXPECT_EQ(e.layout(c.text), c.status) << c.text;
    EXPECT_EQ(e.root, nullptr) << c.text;
  }
  // Content elements other than tokens keep a zero box and leave their
  // children at their own origin.
  Engine e;
  ASSERT_EQ(e.layout("<math><apply><plus/><ci>a</ci><ci>b</ci></apply></math>"), 0);
  EXPECT_DOUBLE_EQ(e.box(1).width, 0);
  EXPECT_DOUBLE_EQ(e.box(3).x, 0);
  EXPECT_DOUBLE_EQ(e.box(4).x, 0);
  EXPECT_DOUBLE_EQ(e.box(0).width, 0);
}

bool hasColour(const Polyline& p, int grey) {
  return p.colour == std::vector<int>{grey, grey, grey};
}

TEST(MathDraw, FencesBarsAndColours) {
  Engine e;
  ASSERT_EQ(e.layout("<math><mfenced open='[' close=']'><mfrac><mi>a</mi><mi>b</mi></mfrac>"
                     "</mfenced></math>"),
            0);
  e.root->x = 100;
  e.root->y = 50;
  ASSERT_EQ(e.draw(), 0);
  ASSERT_EQ(e.lines.size(), 3u);
  const Polyline &bar = e.lines[0], &open = e.lines[1], &close = e.lines[2];
  EXPECT_EQ(bar.x, (std::vector<double>{104, 114}));
  EXPECT_EQ(bar.y, (std::vector<double>{50, 50}));
  EXPECT_EQ(bar.width, 0);
  EXPECT_EQ(open.x, (std::vector<double>{104, 102, 102, 104}));
  EXPECT_EQ(open.y, (std::vector<double>{50 + 27, 50 + 27, 50 - 27, 50 - 27}));
  EXPECT_EQ(close.x, (std::vector<double>{114, 116, 116, 114}));
  EXPECT_EQ(e.texts, (std::vector<std::string>{"a@104,57 italic", "b@104,28 italic"}));
  EXPECT_EQ(e.c.nodeTable, nullptr);  // drawing frees the layout

  // A red mi beside an uncoloured stretchy mo; phantoms take room only.
  ASSERT_EQ(e.layout("<math><mi color='red'>x</mi><mo>|</mo><mphantom><mfrac><mi>a</mi>"
                     "<mi>b</mi></mfrac><mo>(</mo></mphantom><mi>y</mi></math>"),
            0);
  e.lines.clear();
  e.texts.clear();
  ASSERT_EQ(e.draw(), 0);
  EXPECT_EQ(e.texts, (std::vector<std::string>{"x@0,0 italic 255,0,0", "y@24,0 italic"}));
  ASSERT_EQ(e.lines.size(), 1u);
  EXPECT_TRUE(e.lines[0].colour.empty());
  EXPECT_EQ(e.lines[0].x, (std::vector<double>{11, 11}));
}

TEST(MathDraw, DebugBoxesAndAnchors) {
  Engine e;
  ASSERT_EQ(e.layout("<math><mi>x</mi><mphantom><mn>1</mn></mphantom></math>"), 0);
  ASSERT_EQ(e.draw(true), 0);
  int boxes = 0, baselines = 0, crosses = 0;
  for (const Polyline& p : e.lines) {
    EXPECT_EQ(p.width, 1000);
    if (hasColour(p, 170) && p.x.size() == 5) boxes++;
    if (hasColour(p, 100) && p.x.size() == 2) baselines++;
    if (p.colour == std::vector<int>{255, 0, 0}) crosses++;
  }
  EXPECT_EQ(boxes, 4);  // math, mi, mphantom, mn
  EXPECT_EQ(baselines, 4);
  EXPECT_EQ(crosses, 2);  // one cross of two lines, for the drawn token only
  EXPECT_EQ(e.lines[0].x, (std::vector<double>{-1.25, 1.25}));
}

TEST(MathDraw, StretchyShapes) {
  Engine e;
  ASSERT_EQ(e.layout("<math><mover><mi>abcd</mi><mo>&OverBrace;</mo></mover>"
                     "<munder><mi>ab</mi><mo>&RightArrow;</mo></munder>"
                     "<mover><mi>a</mi><mo>&DoubleDot;</mo></mover>"
                     "<mfenced open='{' close='&Vert;'><mi>z</mi></mfenced></math>"),
            0);
  ASSERT_EQ(e.draw(), 0);
  ASSERT_EQ(e.lines.size(), 8u);
  const Polyline& brace = e.lines[0];
  ASSERT_EQ(brace.x.size(), 19u);
  EXPECT_DOUBLE_EQ(brace.x.front(), 0);
  EXPECT_DOUBLE_EQ(brace.x.back(), 40);
  EXPECT_DOUBLE_EQ(brace.x[9], 20);   // the point halfway along
  EXPECT_GT(brace.y[9], brace.y[0]);  // over: pointing up
  // The arrow is as wide as its base: a shaft and one head.
  EXPECT_EQ(e.lines[1].x, (std::vector<double>{40, 60}));
  EXPECT_EQ(e.lines[2].x, (std::vector<double>{58, 60, 58}));
  // Two dots M/4 apart, as one-point polylines.
  EXPECT_EQ(e.lines[3].x, (std::vector<double>{63.75}));
  EXPECT_EQ(e.lines[4].x, (std::vector<double>{66.25}));
  // A brace and a double bar as fences.
  EXPECT_EQ(e.lines[5].x.size(), 19u);
  EXPECT_DOUBLE_EQ(e.lines[6].x[0], 84.4);
  EXPECT_DOUBLE_EQ(e.lines[7].x[0], 85.6);
}

}  // namespace math_layout_test
