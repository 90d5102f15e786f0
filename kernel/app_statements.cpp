// The statements of an application file: the keyword table and what each
// statement writes, with the rules on figure scope, menus and once-only
// declarations.
#include <cctype>
#include <cstring>

#include "engine/library/library.h"
#include "engine/text/bytestrings.h"
#include "engine/text/utf8.h"
#include "kernel/app_lexer.h"
#include "kernel/app_parse_state.h"
#include "kernel/base/kernel_status.h"
#include "kernel/instances.h"
#include "kernel/item_store.h"

namespace {

// Each keyword row carries one of these, and runAction turns it into the call that reads the
// statement. Keywords whose statements differ only in item kind share an action, as init and
// restore share ActHandler. The action also decides figure scope in keepsFigureOpen and script
// detection in takesHandler, so a new one has to be considered in all three places.
enum Action : int {
  ActVariable,
  ActFunction,
  ActUse,
  ActString,  // a non-empty string item
  ActBlock,   // a text-block item
  ActUserInterface,
  ActContents,
  ActHandler,
  ActOnceHandler,  // at most once per file
  ActData,
  ActExtension,
  ActDocument,
  ActEmbeddedFile,
  ActDefine,
  ActLabelled,  // menu, import, export
  ActPublicHandler,
  ActLanguage,
  ActPlain,  // an item of length 2
  ActBeginMenu,
  ActEndMenu,
  ActBeginSubmenu,
  ActEndSubmenu,
  ActFigure,
  ActFilteredHandler,  // figure scope with element filter
  ActFigureHandler,    // figure scope without filter
  ActKeyDown,
  ActWatch,
};

// The kind is 0 where the statement's routine takes no kind (variable, use). Two words may share a
// kind; keywordOfKind then answers with the earlier row.
struct KeywordRow {
  const char* word;
  int32_t kind;
  Action action;
};

// In the order they are tested.
const KeywordRow keywordRows[] = {
    {"variable", 0, ActVariable},
    {"variables", 0, ActVariable},
    {"function", ItemKindFunctionSource, ActFunction},
    {"functions", ItemKindFunctionSource, ActFunction},
    {"use", 0, ActUse},
    {"title", ItemKindTitle, ActString},
    {"version", ItemKindVersion, ActBlock},
    {"help", ItemKindHelp, ActBlock},
    {"userinterface", ItemKindUserInterface, ActUserInterface},
    {"contents", ItemKindContents, ActContents},
    {"init", ItemKindInit, ActHandler},
    {"restore", ItemKindRestore, ActHandler},
    {"beforedump", ItemKindBeforeDump, ActHandler},
    {"terminate", ItemKindTerminate, ActHandler},
    {"input", ItemKindInput, ActOnceHandler},
    {"output", ItemKindOutput, ActOnceHandler},
    {"data", ItemKindData, ActData},
    {"extension", ItemKindExtension, ActExtension},
    {"docopen", ItemKindDocOpen, ActDocument},
    {"docsave", ItemKindDocSave, ActDocument},
    {"embeddedfile", ItemKindEmbeddedFile, ActEmbeddedFile},
    {"define", ItemKindDefine, ActDefine},
    {"import", ItemKindImport, ActLabelled},
    {"export", ItemKindExport, ActLabelled},
    {"make", ItemKindMake, ActHandler},
    {"publichandler", ItemKindPublicHandler, ActPublicHandler},
    {"beginlanguage", ItemKindBeginLanguage, ActLanguage},
    {"endlanguage", ItemKindEndLanguage, ActPlain},
    {"header", ItemKindHeader, ActString},
    {"beginmenu", ItemKindBeginMenu, ActBeginMenu},
    {"endmenu", ItemKindEndMenu, ActEndMenu},
    {"beginsubmenu", ItemKindBeginSubmenu, ActBeginSubmenu},
    {"endsubmenu", ItemKindEndSubmenu, ActEndSubmenu},
    {"menu", ItemKindMenu, ActLabelled},
    {"figure", ItemKindFigure, ActFigure},
    {"separator", ItemKindSeparator, ActPlain},
    {"mousedown", ItemKindMouseDown, ActFilteredHandler},
    {"mousedrag", ItemKindMouseDrag, ActFilteredHandler},
    {"mousedragcont", ItemKindMouseDragCont, ActFilteredHandler},
    {"mouseup", ItemKindMouseUp, ActFilteredHandler},
    {"mousedoubleclick", ItemKindMouseDoubleClick, ActFilteredHandler},
    {"mouseover", ItemKindMouseOver, ActFilteredHandler},
    {"mouseout", ItemKindMouseOut, ActFigureHandler},
    {"mousescroll", ItemKindMouseScroll, ActFilteredHandler},
    {"dragin", ItemKindDragIn, ActFilteredHandler},
    {"dragout", ItemKindDragOut, ActFilteredHandler},
    {"keydown", ItemKindKeyDown, ActKeyDown},
    {"idle", ItemKindIdle, ActOnceHandler},
    {"resize", ItemKindResize, ActHandler},
    {"draw", ItemKindDraw, ActFigureHandler},
    {"fighandler", ItemKindFigHandler, ActFigureHandler},
    {"watch", ItemKindWatch, ActWatch},
};

// Once-per-file bits.
constexpr uint32_t OnceAnyKey = 1u << 0;
// Input gives 1u << 1, which leaves bit 0 to OnceAnyKey. Output is placed by its distance from
// input in the item kinds, and that distance must keep it clear of OnceIdle.
uint32_t onceBit(int32_t kind) { return 1u << (kind - ItemKindInput + 1); }  // input, output
constexpr uint32_t OnceIdle = 1u << 8;

// The group of a figure-scope handler in the open figure's bits.
uint32_t figureGroupBit(int32_t kind) {
  // Two kinds with the same bit exclude each other within a figure when neither has a filter: an
  // unfiltered mousedrag after an unfiltered mousedown is a multiple declaration.
  switch (kind) {
    case ItemKindDraw:
      return 1u << 0;
    case ItemKindMouseDown:
    case ItemKindMouseDrag:
    case ItemKindMouseDragCont:
      return 1u << 1;
    default:
      // The shift depends on how the item kinds are numbered. Renumbering them could move a bit
      // out of the range that AllFigureGroups covers.
      return 1u << (kind - ItemKindMouseUp + 2);  // mouseup .. dragout: 2 .. 8
  }
}
// Bits 0 to 8: draw, the shared mousedown and drag bit, and the seven from mouseup on.
constexpr uint32_t AllFigureGroups = 0x1FF;

// A non-empty string item of the kind.
int stringStatement(ApplicationParse* s, int32_t kind, int32_t* start, int32_t* length) {
  // The statements here follow one pattern: beginItem, further steps only while status is 0, then
  // endItem on success and failure alike. The empty string is noticed only after it has been read,
  // so that error returns with the item already begun.
  int status = beginItem(s, kind);
  if (status == 0) status = readStringItem(s, start, length);
  if (status == 0 && *length == 0) status = KernelErrorEmptyString;
  endItem(s);
  return status;
}

// The item's content is whatever parseHandlerDeclaration appends; hasInputs is required by that
// call and not used here.
int handlerStatement(ApplicationParse* s, int32_t kind) {
  bool hasInputs = false;
  int status = beginItem(s, kind);
  if (status == 0) status = parseHandlerDeclaration(s, kind, &hasInputs);
  endItem(s);
  return status;
}

// Handles two forms. With a text block, the block is compiled into the application's library.
// Without one, and before an instance exists, the whole text is loaded as library source.
int functionStatement(ApplicationParse* s) {
  KernelContext* k = s->kernel;
  EngineContext* engine = getKernelEngine(k);
  int32_t start = 0, length = 0, line = 0;
  int status = readTextBlock(s->text, s->length, &s->position, &s->line, &start, &length, &line);
  // This test works because runStatement does not call ensureInstance for "function". After a
  // statement such as "title" the instance exists, and a missing block is returned as an error
  // instead.
  if (status == KernelErrorBlockExpected && !s->instanceMade) {
    // Plain library source: no instance.
    status = loadLibraryText(engine, 0, s->text, s->length, s->request->sourcePath,
                             s->request->firstLine, k->defaultSandbox != 0, true, false);
    // Status 207 counts as success after each library load in these statements. It is cleared
    // before the error printing, which therefore receives 0.
    if (status == 207) status = 0;
    printParseEngineError(s, status, getKernelEngine(k)->errorLine);
    if (status == 0) {
      // Gives up the item words from the header on, so that no instance content remains, and
      // reports -1 as the request's instance field describes.
      k->itemWordCount = s->header;
      s->instance = -1;
    }
    return status;
  }
  // The block has been read successfully, so this is an application after all, and the instance
  // that runStatement left out is made now. The library is requested after it.
  if (status == 0) status = ensureInstance(s);
  if (status == 0) status = ensureApplicationLibrary(s);
  if (status != 0) return status;
  status = loadLibraryText(engine, s->library, s->text + start, length, s->request->sourcePath,
                           line, k->defaultSandbox != 0, true, false);
  if (status == 207) status = 0;
  // The engine counts the block's lines from the line of its "{@".
  int32_t errorLine = getKernelEngine(k)->errorLine;
  printParseEngineError(s, status, errorLine >= line ? errorLine : line);
  if (status != 0) return status;
  // A source read by name records its first block, a given text its last.
  if (s->request->text != nullptr || !s->functionSeen) {
    s->blockOffset = start;
    s->blockLength = length;
    s->blockLine = line;
  }
  // Set after the test above, which needs to know whether an earlier block was recorded. From here
  // on an "extension" statement is refused.
  s->functionSeen = true;
  return 0;
}

// Nothing is written as an item; the statement itself is compiled into the application's library.
int useStatement(ApplicationParse* s, int32_t keywordStart) {
  int32_t start, length;
  if (!readIdentifier(s->text, s->length, &s->position, &s->line, false, &start, &length)) {
    return KernelErrorBadUse;
  }
  int status = ensureApplicationLibrary(s);
  if (status != 0) return status;
  KernelContext* k = s->kernel;
  // The loaded text runs from the keyword to the end of the identifier. With the keyword at 40 and
  // a 7-byte name at 45, the length is 45 + 7 - 40 = 12, which covers "use", two blanks and the
  // name.
  status = loadLibraryText(getKernelEngine(k), s->library, s->text + keywordStart,
                           start + length - keywordStart, s->request->sourcePath, s->line,
                           k->defaultSandbox != 0, true, false);
  if (status == 207) status = 0;
  printParseEngineError(s, status, s->line);
  return status;
}

// The block is read even when the request brings its own data, so the position moves past it and
// its errors still count. Only then is the item cut off by setting the word count back to its
// start.
int dataStatement(ApplicationParse* s) {
  int status = beginItem(s, ItemKindData);
  int32_t start = s->itemStart;
  if (status == 0) status = readLinedTextBlockItem(s);
  endItem(s);
  // Saved data given with the request replaces the file's own.
  if (status == 0 && s->request->dataText != nullptr) s->kernel->itemWordCount = start;
  return status;
}

// Function blocks are compiled as they are met, so extensions have to be declared before the first
// one.
int extensionStatement(ApplicationParse* s) {
  if (s->functionSeen) return KernelErrorExtensionAfterFunctions;
  int32_t start, length;
  int status = stringStatement(s, ItemKindExtension, &start, &length);
  const ApplicationParseRequest* r = s->request;
  if (status == 0 && r->extensionDeclared != nullptr) {
    // The name points into the source text and is not NUL-terminated there, so the callback must
    // use the length. It runs after the item is written, and its nonzero result becomes the status
    // of the statement.
    status = r->extensionDeclared(s->kernel, s->text + start, length, r->extensionData);
  }
  return status;
}

int documentStatement(ApplicationParse* s, int32_t kind) {
  int32_t start, length;
  int status = beginItem(s, kind);
  if (status == 0) status = readStringItem(s, &start, &length);
  if (status == 0) {
    // Looks ahead on copies, so the parse position stays put when no second string follows. The
    // skipBlanks result is tested first, which keeps text[p] from being read at the end of the
    // text.
    int32_t p = s->position, line = 0;
    bool second = !skipBlanks(s->text, s->length, &p, &line) && s->text[p] == '"';
    // A missing second string is stored as an empty one, so the handler part of the item comes
    // after two strings in both cases.
    status = second ? readStringItem(s, &start, &length) : appendStringWords(s, "", 0);
  }
  bool hasInputs;
  if (status == 0) status = parseHandlerDeclaration(s, kind, &hasInputs);
  endItem(s);
  return status;
}

int embeddedFileStatement(ApplicationParse* s) {
  int32_t start, length;
  int status = beginItem(s, ItemKindEmbeddedFile);
  if (status == 0) status = readStringItem(s, &start, &length);
  if (status == 0) status = readTextBlockItem(s);
  endItem(s);
  return status;
}

// Options of a menu, import or export: _enable / :enable and (menus)
// _checkmark / :checkmark, each with a parenthesised expression.
int readEntryOptions(ApplicationParse* s, bool menu, int32_t* enable, int32_t* enableLength,
                     int32_t* check, int32_t* checkLength) {
  // Options may come in either order, and a repeated one overwrites the earlier. Each round works
  // on copies of position and line and commits them only after the expression has been scanned, so
  // a word that is no option is left for parseHandlerDeclaration.
  for (;;) {
    int32_t p = s->position, line = s->line;
    if (skipBlanks(s->text, s->length, &p, &line)) {
      // A handler declaration has to follow, so running out of text is an error. Where skipBlanks
      // stops earlier, the options are simply over.
      return p >= s->length ? KernelErrorBadFunctionDefinition : 0;
    }
    int32_t* start;
    int32_t* length;
    if (matchApplicationKeyword(s->text, s->length, &p, "_enable") ||
        matchApplicationKeyword(s->text, s->length, &p, ":enable")) {
      start = enable;
      length = enableLength;
    } else if (menu && (matchApplicationKeyword(s->text, s->length, &p, "_checkmark") ||
                        matchApplicationKeyword(s->text, s->length, &p, ":checkmark"))) {
      start = check;
      length = checkLength;
    } else {
      return 0;
    }
    skipBlanks(s->text, s->length, &p, &line);
    if (p >= s->length) return KernelErrorBadFunctionDefinition;
    // Start and length describe a range in s->text, not a copy. They keep the caller's zeros when
    // the option is absent.
    int status = scanExpression(s->text, s->length, &p, &line, true, start, length);
    if (status != 0) return status;
    s->position = p;
    s->line = line;
    s->flagsOptionUsed = true;
  }
}

int labelledStatement(ApplicationParse* s, int32_t kind) {
  int list = kind == ItemKindMenu ? MenuFlagMenus
                                  : (kind == ItemKindImport ? MenuFlagImports : MenuFlagExports);
  // The statements of each kind form one run.
  if (s->lastRunKind >= 0 && s->lastRunKind != list && (s->runKinds & (1u << list)) != 0) {
    return KernelErrorInvalidMultipleDeclaration;
  }
  s->runKinds |= 1u << list;
  s->lastRunKind = list;
  // Menus outside any beginmenu and beginmenu groups cannot be mixed in one file. This side
  // refuses a loose menu once a beginmenu was seen, even after its endmenu; menuNesting refuses
  // the reverse order through the flag set here.
  if (kind == ItemKindMenu && s->menuDepth == 0) {
    if (s->beginMenuSeen) return KernelErrorMenuOutsideBeginMenu;
    s->menuOutsideBeginMenu = true;
  }
  int32_t start, length;
  int status = beginItem(s, kind);
  // Import items carry two zero words before their string, so the string begins two words later
  // than in menu and export items.
  if (status == 0 && kind == ItemKindImport) status = appendWord(s, 0);
  if (status == 0 && kind == ItemKindImport) status = appendWord(s, 0);
  if (status == 0) status = readStringItem(s, &start, &length);
  int32_t enable = 0, enableLength = 0, check = 0, checkLength = 0;
  if (status == 0) {
    status =
        readEntryOptions(s, kind == ItemKindMenu, &enable, &enableLength, &check, &checkLength);
  }
  if (status == 0) {
    // An option that was not given arrives with length 0; its pointer is then just the start of
    // the text and means nothing.
    status =
        addMenuFlagEntry(s, list, s->text + enable, enableLength, s->text + check, checkLength);
  }
  bool hasInputs;
  if (status == 0) status = parseHandlerDeclaration(s, kind, &hasInputs);
  endItem(s);
  return status;
}

// The part of a language text that tells languages apart: after the first
// ";", or the whole text when nothing follows one.
void languageKey(const char* text, int32_t length, const char** key, int32_t* keyLength) {
  const void* semicolon = std::memchr(text, ';', size_t(length));
  int32_t at = semicolon == nullptr ? -1 : int32_t(static_cast<const char*>(semicolon) - text);
  // "English;en" has its ";" at 7, so the key is the 2 bytes from 8, "en", and "Anglais;en" counts
  // as the same language. "English;" has nothing after the ";" and is compared whole.
  if (at < 0 || at + 1 >= length) {
    *key = text;
    *keyLength = length;
  } else {
    *key = text + at + 1;
    *keyLength = length - at - 1;
  }
}

// Writes the language item first and then compares its key with the earlier ones, taking the item
// back if the language is already known.
int languageStatement(ApplicationParse* s) {
  int32_t start, length;
  KernelContext* k = s->kernel;
  // The word position of the item about to be written: the end of the search below, and the point
  // to cut back to for a repeat.
  int32_t self = k->itemWordCount;
  int status = stringStatement(s, ItemKindBeginLanguage, &start, &length);
  if (status != 0) return status;
  int32_t* w = getItemStore(k);
  const char* key;
  int32_t keyLength;
  languageKey(s->text + start, length, &key, &keyLength);
  // Walks the items before the new one. The header's second word leads to the first item, and each
  // item's second word is its length in words, which leads to the next.
  for (int32_t at = s->header + w[s->header + 1]; at < self; at += w[at + 1]) {
    if (w[at] != ItemKindBeginLanguage) continue;
    int32_t otherLength;
    const char* other = readItemString(k, at + 2, &otherLength);
    const char* otherKey;
    int32_t otherKeyLength;
    languageKey(other, otherLength, &otherKey, &otherKeyLength);
    if (otherKeyLength == keyLength && std::memcmp(otherKey, key, size_t(keyLength)) == 0) {
      // A language declared before: a repeated-language item instead.
      k->itemWordCount = self;
      status = beginItem(s, ItemKindRepeatedLanguage);
      // The offset is relative to the header: with the header at 100 and the earlier item at 140,
      // the word is 40. Repeats have another kind and are skipped by the search, so this always
      // refers to the first declaration.
      if (status == 0) status = appendWord(s, at - s->header);
      endItem(s);
      return status;
    }
  }
  // The first language declared becomes the instance's current one, also stored as an offset from
  // the header.
  if (!s->languageSeen) {
    s->languageSeen = true;
    InstanceRecord* record = findInstanceRecord(k, s->instance);
    if (record != nullptr) record->currentLanguage = self - s->header;
  }
  return 0;
}

// Nothing is appended between begin and end, so the keyword's kind is all the item says.
int plainStatement(ApplicationParse* s, int32_t kind) {
  int status = beginItem(s, kind);
  endItem(s);
  return status;
}

// Checks and updates the nesting before any item is written, so a misplaced statement leaves no
// item behind. Both depths are only ever set to 0 or 1 here, as neither menus nor submenus nest in
// themselves.
int menuNesting(ApplicationParse* s, Action action) {
  switch (action) {
    case ActBeginMenu:
      if (s->menuDepth > 0) return KernelErrorNestedMenu;
      if (s->menuOutsideBeginMenu) return KernelErrorMenuOutsideBeginMenu;
      s->menuDepth = 1;
      s->menuLine = s->errorLine;
      s->beginMenuSeen = true;
      return 0;
    case ActEndMenu:
      if (s->menuDepth == 0) return KernelErrorMenuEndMismatch;
      s->menuDepth = 0;
      return 0;
    case ActBeginSubmenu:
      if (s->submenuDepth > 0) return KernelErrorNestedSubmenu;
      s->submenuDepth = 1;
      s->submenuLine = s->errorLine;
      return 0;
    // Stands for ActEndSubmenu; runAction passes only the four begin and end actions.
    default:
      if (s->submenuDepth == 0) return KernelErrorSubmenuEndMismatch;
      s->submenuDepth = 0;
      return 0;
  }
}

int figureHandlerStatement(ApplicationParse* s, int32_t kind, bool filtered) {
  if (!s->figureOpen) return KernelErrorInvalidDeclarationHere;
  int32_t filter = -1;
  bool found = false;
  if (filtered) {
    // A filter is an integer or a name. The name is looked up in the item words written so far, so
    // its define has to come earlier in the file.
    int status = readInteger(s->text, s->length, &s->position, &s->line, false, &filter, &found);
    if (status != 0) return status;
    if (!found) {
      KernelContext* k = s->kernel;
      found = readDefinedName(getItemStore(k) + s->header, k->itemWordCount - s->header, s->text,
                              s->length, &s->position, &s->line, false, &filter);
    }
    // Replaces whatever the failed reads left in filter. The -1 is what a filterable handler
    // without a filter stores.
    if (!found) filter = -1;
  }
  if (filtered) {
    // An earlier handler of the kind for the elements this one takes.
    for (const auto& earlier : s->filteredHandlers)
      if (earlier[0] == kind && (!found || earlier[1] == filter))
        s->hiddenHandlers.push_back({kind, earlier[2], s->errorLine, found ? 0 : 1});
    // Added after the search, or the handler would be found as its own predecessor.
    if (found) s->filteredHandlers.push_back({kind, filter, s->errorLine});
  }
  // Only handlers without a filter claim a group. A fighandler needs all groups free and takes
  // them all, so it excludes an unfiltered draw before or after it, while a "mousedown 3" is still
  // accepted.
  if (!found) {
    uint32_t bit = kind == ItemKindFigHandler ? AllFigureGroups : figureGroupBit(kind);
    bool taken = kind == ItemKindFigHandler ? s->figureHandlers != 0 : (s->figureHandlers & bit);
    if (taken) return KernelErrorInvalidMultipleDeclaration;
    s->figureHandlers |= bit;
  }
  int status = beginItem(s, kind);
  // Kinds that cannot be filtered have no such word at all, so a reader of the items must go by
  // the kind to know where the handler begins.
  if (status == 0 && filtered) status = appendWord(s, filter);
  bool hasInputs;
  if (status == 0) status = parseHandlerDeclaration(s, kind, &hasInputs);
  endItem(s);
  return status;
}

// The key of a keydown string: one byte, one UTF-8 character or an arrow
// name.
int keyOfString(const char* text, int32_t length, uint16_t* key) {
  // A single byte is taken as the key code unchanged, before any UTF-8 decoding is tried.
  if (length == 1) {
    *key = uint8_t(text[0]);
    return 0;
  }
  int position = 0;
  // The character must use up the whole string. "ab" decodes "a" but ends at 1 of 2, and so goes
  // on to the arrow names.
  if (length > 1 && readUtf8Char(text, length, &position, key) && position == length) return 0;
  // The codes lie in Unicode's private use area, apart from the assigned characters.
  static const struct {
    const char* name;
    uint16_t code;
  } arrows[] = {{"right", 0xF703}, {"left", 0xF702}, {"up", 0xF700}, {"down", 0xF701}};
  for (const auto& a : arrows) {
    if (size_t(length) == std::strlen(a.name) && std::memcmp(text, a.name, size_t(length)) == 0) {
      *key = a.code;
      return 0;
    }
  }
  // Also the result for an empty string, which matches none of the forms above.
  return KernelErrorCharExpected;
}

// With a string the handler is for that key. Without one it takes any key, is allowed once per
// file, and is stored with an empty string.
int keyDownStatement(ApplicationParse* s) {
  int32_t p = s->position, line = 0;
  bool withKey = !skipBlanks(s->text, s->length, &p, &line) && s->text[p] == '"';
  // A 16-bit code needs at most three bytes in UTF-8, as 0xF703 does, so four are enough.
  char encoded[4];
  int encodedLength = 0;
  if (withKey) {
    int32_t start, length;
    int status = readQuotedString(s->text, s->length, &s->position, &s->line, &start, &length);
    uint16_t key = 0;
    if (status == 0) status = keyOfString(s->text + start, length, &key);
    if (status != 0) return status;
    // Encoding the code again gives one stored form: the single byte 0xE9 and the two-byte UTF-8
    // character U+00E9 both end up as C3 A9.
    appendUtf8Char(encoded, &encodedLength, key, 4);
  } else {
    if (s->fileOnce & OnceAnyKey) return KernelErrorInvalidMultipleDeclaration;
    s->fileOnce |= OnceAnyKey;
  }
  int status = beginItem(s, ItemKindKeyDown);
  if (status == 0) status = appendStringWords(s, encoded, encodedLength);
  bool hasInputs;
  if (status == 0) status = parseHandlerDeclaration(s, ItemKindKeyDown, &hasInputs);
  endItem(s);
  return status;
}

// The watch list comes before the handler in the item. Unlike the mouse handlers, a watch needs no
// open figure, though it leaves one open.
int watchStatement(ApplicationParse* s) {
  int status = beginItem(s, ItemKindWatch);
  if (status == 0) status = parseWatchList(s);
  bool hasInputs;
  if (status == 0) status = parseHandlerDeclaration(s, ItemKindWatch, &hasInputs);
  endItem(s);
  return status;
}

// The local start and length only satisfy the out parameters of the string readers; their values
// are not used here.
int runAction(ApplicationParse* s, const KeywordRow& row, int32_t keywordStart) {
  int32_t start, length;
  switch (row.action) {
    case ActVariable:
      return parseVariableStatement(s);
    case ActFunction:
      return functionStatement(s);
    case ActUse:
      return useStatement(s, keywordStart);
    case ActString:
      return stringStatement(s, row.kind, &start, &length);
    case ActBlock: {
      int status = beginItem(s, row.kind);
      if (status == 0) status = readTextBlockItem(s);
      endItem(s);
      return status;
    }
    case ActUserInterface:
      return parseUserInterfaceOptions(s);
    // The string is read to check it and to move past it, but no item is written.
    case ActContents:
      return readQuotedString(s->text, s->length, &s->position, &s->line, &start, &length);
    case ActOnceHandler: {
      // Idle has a bit of its own because onceBit is meant for input and output only.
      uint32_t bit = row.kind == ItemKindIdle ? OnceIdle : onceBit(row.kind);
      if (s->fileOnce & bit) return KernelErrorInvalidMultipleDeclaration;
      s->fileOnce |= bit;
      return handlerStatement(s, row.kind);
    }
    case ActHandler:
      return handlerStatement(s, row.kind);
    case ActData:
      return dataStatement(s);
    case ActExtension:
      return extensionStatement(s);
    case ActDocument:
      return documentStatement(s, row.kind);
    case ActEmbeddedFile:
      return embeddedFileStatement(s);
    case ActDefine:
      return parseDefine(s);
    case ActLabelled:
      return labelledStatement(s, row.kind);
    case ActPublicHandler: {
      int status = beginItem(s, row.kind);
      if (status == 0) status = readStringItem(s, &start, &length);
      bool hasInputs;
      if (status == 0) status = parseHandlerDeclaration(s, row.kind, &hasInputs);
      endItem(s);
      return status;
    }
    case ActLanguage:
      return languageStatement(s);
    case ActPlain:
      return plainStatement(s, row.kind);
    case ActBeginMenu:
    case ActBeginSubmenu: {
      int status = menuNesting(s, row.action);
      return status != 0 ? status : stringStatement(s, row.kind, &start, &length);
    }
    case ActEndMenu:
    case ActEndSubmenu: {
      int status = menuNesting(s, row.action);
      return status != 0 ? status : plainStatement(s, row.kind);
    }
    // runStatement has just closed the previous figure, so it is opened here, afterwards. Clearing
    // the bits and the filter list lets each figure declare its handlers afresh.
    case ActFigure:
      s->figureOpen = true;
      s->figureHandlers = 0;
      s->filteredHandlers.clear();
      return stringStatement(s, row.kind, &start, &length);
    case ActFilteredHandler:
      return figureHandlerStatement(s, row.kind, true);
    case ActFigureHandler:
      return figureHandlerStatement(s, row.kind, false);
    case ActKeyDown:
      return keyDownStatement(s);
    case ActWatch:
      return watchStatement(s);
  }
  return KernelErrorUnknownKeyword;
}

// Other statements end the figure's scope: after a figure and then an idle, a mousedown fails
// until the next figure statement.
bool keepsFigureOpen(Action action) {
  return action == ActDefine || action == ActWatch || action == ActFilteredHandler ||
         action == ActFigureHandler;
}

}  // namespace

namespace {

// Lists the actions whose handler may follow the keyword directly. Menus, document and public
// handlers have a string first and a watch has its list, so they are not among them.
bool takesHandler(Action action) {
  switch (action) {
    case ActHandler:
    case ActOnceHandler:
    case ActFilteredHandler:
    case ActFigureHandler:
    case ActKeyDown:
      return true;
    default:
      return false;
  }
}

}  // namespace

const char* applicationKeyword(int32_t index) {
  constexpr int32_t count = int32_t(sizeof keywordRows / sizeof keywordRows[0]);
  return index >= 0 && index < count ? keywordRows[index].word : nullptr;
}

// Judges whether text that starts with an application keyword is really script code using that
// word as a variable or function. It works on copies and changes no parse state, and the first
// matching row decides.
int statementScriptShape(const char* text, int32_t length, int32_t position) {
  for (const KeywordRow& row : keywordRows) {
    int32_t p = position, line = 0;
    if (!matchApplicationKeyword(text, length, &p, row.word)) continue;
    // "function" and "use" mean the same in a script.
    if (row.action == ActFunction || row.action == ActUse) return ScriptShapeNone;
    // Nothing usable follows the keyword, which suits a script as well as an unfinished
    // declaration, so the answer is only likely.
    if (skipBlanks(text, length, &p, &line)) return ScriptShapeLikely;
    char c = text[p];
    // Only handlers take "(" there (their outputs).
    if (c == '(') return takesHandler(row.action) ? ScriptShapeLikely : ScriptShapeCertain;
    // "title = 3" is certain to be script, while "title == 3" is not taken for an assignment and
    // gives none. The bound keeps the look at the second "=" inside the text.
    bool assignment = c == '=' && !(p + 1 < length && text[p + 1] == '=');
    return assignment || c == ';' || c == ',' || c == '.' ? ScriptShapeCertain : ScriptShapeNone;
  }
  return ScriptShapeNone;
}

const char* keywordOfKind(int32_t kind) {
  for (const KeywordRow& row : keywordRows) {
    if (row.kind == kind) return row.word;
  }
  return kind == ItemKindMake ? "make" : "init";  // "variable a = ..." gives these
}

// The position must be on a byte of the text, since the code after the loop reads it without a
// length test. A successful match moves the position past the keyword, which is why its start is
// saved first for "use".
int runStatement(ApplicationParse* s) {
  int32_t keywordStart = s->position;
  for (const KeywordRow& row : keywordRows) {
    if (!matchApplicationKeyword(s->text, s->length, &s->position, row.word)) continue;
    // "function" may turn out to open plain library source, which must not have an instance;
    // functionStatement makes one when it needs it.
    if (row.action != ActFunction) {
      int status = ensureInstance(s);
      if (status != 0) return status;
    }
    // Has to come before runAction, which opens the figure again for a figure statement.
    if (!keepsFigureOpen(row.action)) s->figureOpen = false;
    return runAction(s, row, keywordStart);
  }
  char c = s->text[s->position];
  bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
  if (!letter) return KernelErrorUnexpectedChar;
  int32_t end = s->position;
  // Collects the whole word for the error message, so "foo_1 = 2" gives "foo_1". The cast is
  // needed because isalnum is undefined for negative char values.
  while (end < s->length &&
         (std::isalnum(static_cast<unsigned char>(s->text[end])) || s->text[end] == '_'))
    end++;
  s->errorSubject.assign(s->text + s->position, size_t(end - s->position));
  return KernelErrorUnknownKeyword;
}
