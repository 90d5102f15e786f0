// The first pass of the formula engine: the node tree built from the parser's
// start-element and character events, token measurement, operator spacing
// and stretchy characters. Boxes are computed when elements close
// (math_layout.cpp).
#include "render/math_tree.h"

#include <climits>
#include <cstring>

#include "engine/text/utf8.h"

namespace {

// Space before and after an operator, in widths of "M", by class.
struct OperatorSpacing {
  double lspace, rspace;
  // Set for the invisible operators: measureOperator then measures no characters, and only the
  // spacing above remains.
  bool emptied;
};
// Takes the class numbers of mathOperatorClass, so the two switch together when a class is added.
// With an "M" 10 wide, class 2 puts 5 on each side and class 1 puts 2 after the operator only. A
// class without a case gets no space.
OperatorSpacing operatorSpacing(int operatorClass) {
  switch (operatorClass) {
    case 1:
      return {0, 0.2, false};
    case 2:
      return {0.5, 0.5, false};
    case 3:
      return {0, 0.1, false};
    case 4:
      return {0.3, 0.3, false};
    case 5:
    case 6:
      return {0.05, 0.05, true};
    case 9:
      return {0.1, 0.1, false};
    case 10:
      return {0, 0, true};
    default:
      return {0, 0, false};
  }
}

// The set ends at its zero unit, so a `c` of 0 is never found. measureOperator uses 0 for a text
// that is not one unit long.
bool isOneOf(char16_t c, const char16_t* set) {
  for (; *set; set++) {
    if (*set == c) return true;
  }
  return false;
}

const char16_t fences[] = u"()[]{|}\u2016";
const char16_t largeHorizontal[] =
    u"^~\u2190\u2192\u2194\u203E\u23B4\u23B5\u23DC\u23DD\u23DE\u23DF";
const char16_t smallHorizontal[] = u"_\u00A8\u02D9\u20DB\u20DC";

// Grows an array to twice its entries: the new one is allocated and filled
// before the old one is given back. The arrays are sized from the text
// first, so this is a fallback; doubling keeps the room it leaves behind in
// a scratch that takes back only its last block below the array's own size.
bool growMathArray(MathLayoutContext* c, void** array, int32_t* capacity, size_t entry) {
  // Keeps the doubling below from overflowing. The next limit is on bytes, since the allocator
  // takes its size as an int32_t.
  if (*capacity > INT32_MAX / 2) return false;
  // An empty or small array starts at MathArrayStep: 0 or 8 entries become 16, and 16 become 32.
  int32_t grown = *capacity < MathArrayStep ? MathArrayStep : 2 * *capacity;
  if (size_t(grown) * entry > size_t(INT32_MAX)) return false;
  void* fresh =
      c->allocate ? c->allocate(int32_t(size_t(grown) * entry), c->allocatorUser) : nullptr;
  // On failure the array and its capacity are left as they were, so the caller still holds a valid
  // block for freeMathLayout to give back.
  if (!fresh) return false;
  if (*array) {
    std::memcpy(fresh, *array, size_t(*capacity) * entry);
    if (c->free) c->free(*array, c->allocatorUser);
  }
  *array = fresh;
  *capacity = grown;
  return true;
}

// Without a measuring callback the box keeps what it held, which is all zeros for a fresh node.
void measure(const MathLayoutContext* c, const char* text, int32_t count, int32_t level,
             bool italic, MathBox* box) {
  if (c->measureText) c->measureText(text, count, level, italic, false, box, c->drawingUser);
}

// Sets the spacing and the box of an operator. A single fence or accent character gets a nominal
// box and a stretch flag in place of its own measured size; other operators are measured as text.
// `text` is the UTF-16 form used to classify, `copy` and `count` the form the callback takes.
void measureOperator(MathNodeTable* t, MathNode* node, const char16_t* text, int32_t length,
                     const char* copy, int32_t count) {
  MathLayoutContext* c = t->context;
  double m = mathMWidth(c, node->scriptLevel);
  // The sibling index tells a leading sign from a binary operator, so it must be set before the
  // characters arrive; onMathStartElement does so.
  OperatorSpacing s = operatorSpacing(mathOperatorClass(text, length, node->siblingIndex));
  node->lspace += s.lspace * m;
  node->rspace += s.rspace * m;
  if (s.emptied) count = 0;
  char16_t ch = length == 1 ? text[0] : 0;
  if (!s.emptied && length == 1 && isOneOf(ch, fences)) {
    // A fence takes the height and depth of "M" for now and a fixed width: 2 when "M" is 10 wide.
    node->verticalStretch = 1;
    measureMathLetter(c, 'M', node->scriptLevel, &node->box);
    node->box.width = 0.2 * m;
  } else if (!s.emptied && length == 1 &&
             (isOneOf(ch, largeHorizontal) || isOneOf(ch, smallHorizontal))) {
    // Half the thickness of the nominal box, which lies evenly about the baseline. With "M" 10
    // wide an arrow reaches from -2 to 2 and a dot or underscore from -0.5 to 0.5, while the width
    // is that of "x".
    double g = isOneOf(ch, largeHorizontal) ? 0.2 * m : 0.05 * m;
    node->horizontalStretch = 1;
    measureMathLetter(c, 'x', node->scriptLevel, &node->box);
    node->box.bottom = -g;
    node->box.top = g;
  } else {
    measure(c, copy, count, node->scriptLevel, false, &node->box);
  }
}

// The innermost open element, or null outside the formula. The pointer goes into `nodes` and is
// lost when that array grows, so fetch it after any growth.
MathNode* openNode(MathNodeTable* t) {
  return t->depth > 0 ? &t->nodes[t->stack[t->depth - 1]] : nullptr;
}

// The attributes are one run of zero-terminated strings, name and value in turn, closed by an
// empty name. Each round steps `value` past the name and then `a` past the value.
void readAttributes(MathNode* node, const char16_t* attributes) {
  for (const char16_t* a = attributes; *a;) {
    const char16_t* value = a;
    nextXmlString(&value);
    // Only the first unit of the value is kept. An empty value stores 0, which replaces the
    // default parenthesis before the scan ends.
    if (node->element == MathFenced && matchXmlAttributeName(a, "open", true))
      node->openFence = value[0];
    if (node->element == MathFenced && matchXmlAttributeName(a, "close", true))
      node->closeFence = value[0];
    if (matchXmlAttributeName(a, "color", true))
      node->colourSet = parseMathColour(value, node->colour);
    if (!value[0]) break;  // an empty value ends the scan
    a = value;
    nextXmlString(&a);
  }
}

// Appends a node, links it as the last child of the open element and pushes it on the stack. What
// a child inherits is copied here, so a parent's level, colour and phantom flag must be final
// before its first child opens. Returning false stops the parse.
bool onMathStartElement(const char16_t* name, int32_t length, const char16_t* attributes,
                        void* user) {
  auto* t = static_cast<MathNodeTable*>(user);
  MathLayoutContext* c = t->context;
  // One formula: a second top-level element would be drawn at the origin.
  if (t->depth == 0 && t->count > 0) return false;
  if ((t->depth == t->stackCapacity && !growMathArray(c, reinterpret_cast<void**>(&t->stack),
                                                      &t->stackCapacity, sizeof(int32_t))) ||
      (t->count == t->nodeCapacity && !growMathArray(c, reinterpret_cast<void**>(&t->nodes),
                                                     &t->nodeCapacity, sizeof(MathNode)))) {
    t->failure = XmlNotEnoughMemory;  // the formula is too large for its room
    return false;
  }
  // Taken after the arrays have had their chance to grow, since growing moves the nodes and would
  // leave an earlier pointer dangling. The stack and the links hold indices, which survive the
  // move.
  int32_t index = t->count;
  MathNode* node = &t->nodes[index];
  *node = MathNode{};
  MathNode* parent = openNode(t);
  if (parent) {
    int32_t* link = &parent->firstChild;
    // Walks to the end of the parent's chain, counting the siblings passed, so children keep the
    // order of the text. The third child ends with siblingIndex 2.
    while (*link >= 0) {
      node->siblingIndex++;
      link = &t->nodes[*link].nextSibling;
    }
    *link = index;
    parent->childCount++;
    node->scriptLevel = parent->scriptLevel;
    node->phantom = parent->phantom;
    node->colourSet = parent->colourSet;
    std::memcpy(node->colour, parent->colour, 3);
    switch (parent->element) {
      case MathOver:
      case MathRoot:
      case MathSub:
      case MathSubSup:
      case MathSup:
      case MathUnder:
      case MathUnderOver:
        // childCount already includes this node, so the first child, the base, keeps the parent's
        // level and the later ones go one level down. In x with a superscript, x stays at 0 and
        // the superscript gets 1; a script inside that one gets 2.
        if (parent->childCount > 1) node->scriptLevel = parent->scriptLevel + 1;
        break;
      case MathMatrix:
        node->scriptLevel = parent->scriptLevel + 1;
        break;
      default:
        break;
    }
  }
  node->element = mathElementCode(name, length);
  // These defaults come after the inherited values and before the attributes, so an error is red
  // even inside coloured content, yet its own color attribute still wins.
  if (node->element == MathError) {
    node->colour[0] = 255, node->colour[1] = 0, node->colour[2] = 0;
    node->colourSet = 1;
  } else if (node->element == MathFenced) {
    node->openFence = '(';
    node->closeFence = ')';
  } else if (node->element == MathPhantom) {
    node->phantom = 1;
  }
  readAttributes(node, attributes);
  // -1 ends a chain. The 0 left by MathNode{} would name the root node, and the walk above would
  // follow it.
  node->firstChild = -1;
  node->nextSibling = -1;
  t->stack[t->depth++] = index;
  t->count++;
  return true;
}

// Measures the text of the open token element into its node's box. Outside a token only blank text
// is accepted; other characters, as directly inside an mrow, refuse the formula.
bool onMathCharacters(const char16_t* text, int32_t length, void* user) {
  auto* t = static_cast<MathNodeTable*>(user);
  MathLayoutContext* c = t->context;
  trimMathText(&text, &length, false);
  MathNode* node = openNode(t);
  if (!node || !isMathToken(node->element)) return length == 0;
  const char16_t minus[] = {0x2212};
  // A hyphen typed as an operator is measured as the true minus sign. `minus` lives on the stack,
  // so `text` may point to it only until this call returns.
  if (node->element == MathMo && length == 1 && text[0] == '-') text = minus;
  int32_t count = 0;
  const char* copy = mathTextToUtf8(c, text, length, &count);
  if (!copy) {
    t->failure = XmlNotEnoughMemory;  // never hand UTF-16 units out as UTF-8
    return false;
  }
  if (count > t->longestText) t->longestText = count;
  switch (node->element) {
    case MathMi:
    case MathCi:
      // A single-unit identifier is italic and a longer one upright: "x" slants, "sin" does not.
      measure(c, copy, count, node->scriptLevel, length == 1, &node->box);
      break;
    case MathMo:
      measureOperator(t, node, text, length, copy, count);
      break;
    default:
      measure(c, copy, count, node->scriptLevel, false, &node->box);
      break;
  }
  // In UTF-16 mode `copy` is `text` itself, also after the switch to `minus`; passing the current
  // `text` is what lets freeMathText see that nothing was allocated.
  freeMathText(c, copy, text);
  return true;
}

// Elements still open when the input ends make an incomplete formula.
bool onMathEndDocument(void* user) { return static_cast<MathNodeTable*>(user)->depth == 0; }

template <typename T>
T* allocateArray(MathLayoutContext* c, int32_t n) {
  if (!c->allocate) return nullptr;
  return static_cast<T*>(c->allocate(int32_t(sizeof(T) * size_t(n)), c->allocatorUser));
}

void release(MathLayoutContext* c, void* block) {
  if (block && c->free) c->free(block, c->allocatorUser);
}

// An upper bound of the elements of a text: its '<' not followed by '/',
// '!' or '?' (at least one entry, so that an empty text has its arrays).
int32_t countMathElements(const char* text, int32_t length, bool utf8) {
  if (!text || length <= 0) return 1;
  int32_t count = 0;
  if (utf8) {
    for (int32_t k = 0; k < length; k++)
      count += text[k] == '<' && (k + 1 >= length || !std::strchr("/!?", text[k + 1]));
  } else {
    // The length is in bytes here, so an odd last byte is left out, as it is for the reader in
    // layoutMath.
    const int32_t units = length / 2;
    auto unit = [text](int32_t k) {
      char16_t u;
      // Copied bytewise because a char pointer need not be aligned for char16_t.
      std::memcpy(&u, text + 2 * k, 2);
      return u;
    };
    for (int32_t k = 0; k < units; k++)
      count +=
          unit(k) == u'<' &&
          (k + 1 >= units || (unit(k + 1) != u'/' && unit(k + 1) != u'!' && unit(k + 1) != u'?'));
  }
  return count > 0 ? count : 1;
}

}  // namespace

bool isMathToken(int32_t element) {
  switch (element) {
    case MathMi:
    case MathMn:
    case MathMo:
    case MathText:
    case MathCi:
    case MathCn:
      return true;
    default:
      return false;
  }
}

// Two widths serve all levels: 1 and deeper share mWidth1. Both are filled by layoutMath before
// the parse, as operators need them while it runs.
double mathMWidth(const MathLayoutContext* context, int32_t scriptLevel) {
  return scriptLevel == 0 ? context->mWidth0 : context->mWidth1;
}

// Only single-unit operators have a class; a longer one such as "lim" gets 0 and no extra space.
int mathOperatorClass(const char16_t* text, int32_t length, int32_t siblingIndex) {
  if (length != 1) return 0;
  char16_t c = text[0];
  if (c == ',') return 1;
  if (isOneOf(c, u"<=>\u2260\u2264\u2265\u226A\u226B")) return 2;
  // A sign that opens its parent is a prefix: in "-x" it gets class 3 with 0.1 after it, in "a-x"
  // class 4 with 0.3 on both sides.
  if (isOneOf(c, u"+-\u00B1\u2212")) return siblingIndex == 0 ? 3 : 4;
  // The private-use codes are those MathEntityTable gives for the invisible comma, the invisible
  // times and, below, function application. The table and these tests must change together.
  if (c == 0xE89C) return 5;
  if (c == 0xE89E) return 6;
  if (c == 0x00B7) return 9;
  if (c == 0xE8A0) return 10;
  return 0;
}

// Moves the caller's pointer and count without touching the units, so the result is not
// zero-terminated at its new end. A text of blanks alone ends with length 0.
void trimMathText(const char16_t** text, int32_t* length, bool invisibles) {
  auto trimmed = [invisibles](char16_t c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' ||
           (invisibles && (c == 0xE89C || c == 0xE89E || c == 0xE8A0));
  };
  const char16_t* s = *text;
  int32_t n = *length;
  while (n > 0 && trimmed(s[0])) s++, n--;
  while (n > 0 && trimmed(s[n - 1])) n--;
  *text = s;
  *length = n;
}

// The result must go back through freeMathText with the same `text`, which compares the two
// pointers to tell a copy from the units themselves. The room of 3 * length + 1 allows three bytes
// for each unit and one for the closing zero.
const char* mathTextToUtf8(MathLayoutContext* context, const char16_t* text, int32_t length,
                           int32_t* count) {
  if (!context->utf8) {
    *count = length;
    return reinterpret_cast<const char*>(text);
  }
  // One byte more than the text needs, so that an empty text has a copy too.
  auto* out = static_cast<char*>(
      context->allocate ? context->allocate(3 * length + 1, context->allocatorUser) : nullptr);
  if (!out) return nullptr;
  int32_t n = 0;
  for (int32_t k = 0; k < length; k++)
    n = int32_t(putUtf8Unit(reinterpret_cast<uint8_t*>(out), n, text[k]));
  out[n] = 0;
  *count = n;
  return out;
}

void freeMathText(MathLayoutContext* context, const char* copy, const char16_t* text) {
  if (copy && copy != reinterpret_cast<const char*>(text))
    release(context, const_cast<char*>(copy));
}

void measureMathLetter(const MathLayoutContext* context, char letter, int32_t scriptLevel,
                       MathBox* box) {
  const char16_t unit[1] = {char16_t(letter)};
  // In UTF-8 mode the letter is its own one-byte text, without a terminator, so the callback has
  // to go by the count of 1.
  const char* text = context->utf8 ? &letter : reinterpret_cast<const char*>(unit);
  measure(context, text, 1, scriptLevel, false, box);
}

// Clears the whole record, including the callbacks, the allocator and any held layout. Call
// freeMathLayout first when the context has been used, and set the callbacks and the allocator
// afterwards.
void initMathLayout(MathLayoutContext* context, uint8_t utf8) {
  *context = MathLayoutContext{};
  initXmlParser(&context->parser);
  setXmlEntityTable(&context->parser, MathEntityTable);
  context->utf8 = utf8;
  setXmlReadCallback(&context->parser, utf8 ? readUtf8IntoXml : read16BitIntoXml);
  setXmlReadData(&context->parser, &context->reader);
}

void setMathDrawingCallbacks(MathLayoutContext* context, MathMeasureText measure,
                             MathDrawText drawText, MathDrawPolyline drawPolyline, void* user) {
  context->measureText = measure;
  context->drawText = drawText;
  context->drawPolyline = drawPolyline;
  context->drawingUser = user;
}

// freeMathLayout hands held blocks to whichever `free` is set at that time, so change the
// allocator only while no layout is held.
void setMathAllocator(MathLayoutContext* context, MathAllocate allocate, MathFree free,
                      void* user) {
  context->allocate = allocate;
  context->free = free;
  context->allocatorUser = user;
}

// Drops the previous layout, allocates the table and its arrays, measures "M", then parses with
// the handlers above. On success `root` gets the outermost box. After a failure the blocks
// obtained so far stay with the context until the next layoutMath or freeMathLayout.
int layoutMath(MathLayoutContext* context, const char* text, int32_t length, MathBox** root) {
  MathLayoutContext* c = context;
  if (root) *root = nullptr;
  freeMathLayout(c);
  MathNodeTable* t = allocateArray<MathNodeTable>(c, 1);
  if (!t) return XmlNotEnoughMemory;
  *t = MathNodeTable{};
  t->context = c;
  // Attached at once, so that freeMathLayout finds the table even when a later allocation fails.
  c->nodeTable = t;
  // Both arrays at once, as large as the text's start tags: they never grow.
  const int32_t elements = countMathElements(text, length, c->utf8 != 0);
  t->stack = allocateArray<int32_t>(c, elements);
  t->nodes = t->stack ? allocateArray<MathNode>(c, elements) : nullptr;
  if (!t->nodes) return XmlNotEnoughMemory;
  t->stackCapacity = t->nodeCapacity = elements;
  c->debugBoxes = c->debugAnchors = 0;
  c->reader = XmlReader{text, length < 0 ? 0 : (c->utf8 ? length : length / 2), 0};
  c->buffer = allocateArray<char16_t>(c, MathBufferUnits);
  c->bufferSize = c->buffer ? MathBufferUnits : 0;
  setXmlBuffer(&c->parser, c->buffer, c->bufferSize);
  setXmlUserData(&c->parser, t);
  MathBox box{};
  measureMathLetter(c, 'M', 0, &box);
  c->mWidth0 = box.width;
  box = MathBox{};
  measureMathLetter(c, 'M', 1, &box);
  c->mWidth1 = box.width;
  setXmlStartDocumentHandler(&c->parser, nullptr);
  setXmlStartElementHandler(&c->parser, onMathStartElement);
  setXmlEndElementHandler(&c->parser, onMathEndElement);
  setXmlCharactersHandler(&c->parser, onMathCharacters);
  setXmlEndDocumentHandler(&c->parser, onMathEndDocument);
  resetXmlParser(&c->parser);
  int status = parseXml(&c->parser, nullptr);
  // A handler can only refuse, so the parser cannot tell lack of memory from a bad formula;
  // `failure` carries the real cause.
  if (status != XmlOk && t->failure) status = t->failure;
  t->laidOut = t->count;
  // The drawing pass copies the same texts again: make sure the longest fits.
  if (status == XmlOk && c->utf8 && t->count > 0) {
    void* probe = c->allocate(t->longestText + 1, c->allocatorUser);
    if (!probe) status = XmlNotEnoughMemory;
    release(c, probe);
  }
  // The box lies inside the node array and becomes invalid with the next layoutMath or
  // freeMathLayout.
  if (status == XmlOk && root && t->count > 0) *root = &t->nodes[0].box;
  return status;
}

// Can be called repeatedly and after a partial layout: release skips null blocks and the pointers
// are cleared below. The context must have been through initMathLayout, as its pointers are read
// here.
void freeMathLayout(MathLayoutContext* context) {
  MathNodeTable* t = context->nodeTable;
  // Given back in the reverse order of their allocation.
  release(context, context->buffer);
  if (t) {
    release(context, t->nodes);
    release(context, t->stack);
    release(context, t);
  }
  context->nodeTable = nullptr;
  context->buffer = nullptr;
  context->bufferSize = 0;
  setXmlBuffer(&context->parser, nullptr, 0);
}
