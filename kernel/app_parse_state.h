// The state of one parse attempt of an application text, shared by the
// parser's files. Positions are byte indexes into the text; items are
// appended at the end of the item store and closed with their length.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "kernel/app_parser.h"

// The lists of the generated _menuFlags function, one per kind of entry.
enum MenuFlagList : int { MenuFlagMenus = 0, MenuFlagImports = 1, MenuFlagExports = 2 };

struct ApplicationParse {
  const ApplicationParseRequest* request;
  KernelContext* kernel;
  const char* text;
  int32_t length;
  int32_t position;
  int32_t line;
  // The line a failure is reported at: the line where the statement being
  // parsed begins (its routines may already have passed a line end), 0 for
  // none.
  int32_t errorLine;
  // What a failure names: a word, a variable; without one the failing
  // statement's text is quoted. statementStart: where that statement began.
  std::string errorSubject;
  int32_t statementStart;
  int32_t menuLine;     // of the open beginmenu
  int32_t submenuLine;  // of the open beginsubmenu
  // The line of each make item, in item order.
  std::vector<int32_t> makeLines;
  // Between an endlanguage and the next beginlanguage: declarations there
  // are found by no language's item search; their kinds and lines are
  // reported as warnings once the parse is over.
  bool afterEndLanguage;
  // After the first menu or figure item: a title, version or help there
  // is not found either (the header texts stand before them).
  int32_t firstDeclarationKind;  // 0 until one is seen
  std::vector<int32_t> unreachableKinds, unreachableLines, unreachableAfter;
  // The open figure's mouse handlers with an element filter: kind, filter,
  // line. A later handler of the kind without a filter, or with the same
  // one, is found first for their elements (the last matching handler
  // wins), so they never run: each such pair (kind, the earlier line, the
  // later line, whether the later one has no filter) is reported as a
  // warning once the parse is over.
  std::vector<std::array<int32_t, 3>> filteredHandlers;
  std::vector<std::array<int32_t, 4>> hiddenHandlers;
  int32_t header;  // word index of the instance's header item
  int32_t instance;
  bool instanceMade;
  int32_t library;        // 0 until made
  int32_t libraryStatus;  // why it could not be made (said once), or 0
  bool implicitDeclaration;
  int32_t autoCount;
  int32_t menuDepth;
  int32_t submenuDepth;
  bool menuOutsideBeginMenu;
  bool beginMenuSeen;
  bool figureOpen;
  uint32_t figureHandlers;  // handler groups declared in the open figure
  uint32_t fileOnce;        // input, output, idle, key-independent keydown
  uint32_t runKinds;        // menu, import and export runs begun
  int32_t lastRunKind;      // -1 none
  bool functionSeen;
  bool languageSeen;
  int32_t itemStart;  // the item being written, -1 none
  // The last function block, for the function-source item.
  int32_t blockOffset;
  int32_t blockLength;
  int32_t blockLine;
  // _menuFlags text in plot-memory scratch space.
  char* flags;
  int64_t flagsCapacity;
  int64_t flagsLength;
  bool flagsOptionUsed;
  int32_t flagsRows[3];  // entries of each list so far
  // The _enable and _checkmark expressions (offset, length, line), checked
  // for unknown names once every variable is declared.
  std::vector<std::array<int32_t, 3>> flagsExpressions;
  // Per menu entry, whether it declares _checkmark: "1" or "0" each,
  // separated by blanks (the _C list).
  std::string menuChecks;
};

// Items.
int beginItem(ApplicationParse* s, int32_t kind);
int appendWord(ApplicationParse* s, int32_t word);
int appendStringWords(ApplicationParse* s, const char* bytes, int32_t length);
void endItem(ApplicationParse* s);
inline int32_t* itemWords(ApplicationParse* s) { return getItemStore(s->kernel); }

int ensureApplicationLibrary(ApplicationParse* s);
int ensureInstance(ApplicationParse* s);
// Reports an engine error on the error stream (not memory errors), with
// the application file's line when it is positive; it becomes the
// engine's last error.
void printParseEngineError(ApplicationParse* s, int status, int32_t line);

// Declarations.
int readStringItem(ApplicationParse* s, int32_t* start, int32_t* length);
int readTextBlockItem(ApplicationParse* s);
// A block of saved data in the file: the text after a first line
// DataLineMark + N giving the file line of the text's first line.
int readLinedTextBlockItem(ApplicationParse* s);
int parseHandlerDeclaration(ApplicationParse* s, int32_t kind, bool* hasInputs);
int parseVariableStatement(ApplicationParse* s);
int parseDefine(ApplicationParse* s);
int parseWatchList(ApplicationParse* s);
int parseUserInterfaceOptions(ApplicationParse* s);
int runStatement(ApplicationParse* s);
// The keyword that declares items of the kind.
const char* keywordOfKind(int32_t kind);
// How a text reads whose first statement starts at position: a keyword
// followed by what no application statement has there ("help = 3",
// "figure, plot(x)": certainly a script), by what some have too ("(" of
// handler outputs, nothing on the line: likely a script when the statement
// fails as an application's), or anything else.
enum ScriptShape : int { ScriptShapeNone, ScriptShapeLikely, ScriptShapeCertain };
int statementScriptShape(const char* text, int32_t length, int32_t position);

// _menuFlags.
int addMenuFlagEntry(ApplicationParse* s, int list, const char* enable, int32_t enableLength,
                     const char* check, int32_t checkLength);
int finishMenuFlags(ApplicationParse* s);
// Once every variable is declared, before the source read by name is
// dropped: the _enable and _checkmark expressions compiled as handler code
// would be, to refuse the names they cannot know.
int checkMenuFlagExpressions(ApplicationParse* s);
int checkEntryExpression(ApplicationParse* s, int32_t start, int32_t length, int32_t line);
