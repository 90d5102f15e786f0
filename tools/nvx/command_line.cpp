/*
 * Turns the arguments into an NvxCommandLine by way of CLI11. parseNvxCommandLine declares the
 * options, those for events through addEventOptions, and has splitFlagValues rewrite the arguments
 * before CLI11 parses them. CLI11 stores values per option, so eventsInOrder afterwards rebuilds
 * the sequence across options, using the map from option to event kind that addEventOptions
 * filled. Library folders and events are checked last, and the first one refused ends the parse
 * with its message.
 */
#include "tools/nvx/command_line.h"

#include <sys/stat.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstring>
#include <map>

#include "tools/nvx/library_path_option.h"

namespace {

// The events in the order given: the parse order names an option once per
// value taken, --import's two values one after the other.
std::vector<AppEvent> eventsInOrder(const CLI::App& app,
                                    const std::map<const CLI::Option*, AppEvent::Kind>& kinds) {
  std::vector<AppEvent> events;
  // Counts the values already passed for each option. With "--key a --menu Open --key b" the parse
  // order is key, menu, key; the count for --key is 0 and then 1, giving a, Open, b.
  std::map<const CLI::Option*, size_t> used;
  for (const CLI::Option* option : app.parse_order()) {
    auto kind = kinds.find(option);
    if (kind == kinds.end()) continue;
    size_t& at = used[option];
    const std::vector<std::string>& values = option->results();
    if (kind->second == AppEvent::Import) {
      // An even count is a label and the next value its text: for "--import A x --import B y" the
      // values are A, x, B, y, so counts 0 and 2 make events while 1 and 3 only advance.
      if (at % 2 == 0 && at + 1 < values.size())
        events.push_back({AppEvent::Import, values[at], values[at + 1]});
    } else if (at < values.size()) {
      events.push_back({kind->second, values[at], ""});
    }
    at++;
  }
  return events;
}

void addEventOptions(CLI::App* app, std::map<const CLI::Option*, AppEvent::Kind>* kinds,
                     std::vector<std::string>* values) {
  struct Event {
    const char* name;
    AppEvent::Kind kind;
    const char* what;
  } events[] = {
      {"--key", AppEvent::Key, "With --app: a key (one character, or up, down, left, right)"},
      {"--menu", AppEvent::Menu, "With --app: chooses the menu entry LABEL"},
      {"--export", AppEvent::Export, "With --app: writes the export LABEL's text"},
  };
  for (size_t i = 0; i < std::size(events); i++) {
    // The option keeps a reference to its slot in values, so the array must outlive the parse.
    // Without allow_extra_args(false) a vector option would go on taking words, and "--key a
    // demo.ov" would lose its FILE.
    CLI::Option* option = app->add_option(events[i].name, values[i], events[i].what)
                              ->allow_extra_args(false)
                              ->type_name(i == 0 ? "K" : "LABEL");
    (*kinds)[option] = events[i].kind;
  }
  CLI::Option* import =
      app->add_option("--import", values[3], "With --app: gives TEXT to the import LABEL")
          ->type_size(2)
          ->allow_extra_args(false)
          ->type_name("LABEL TEXT");
  (*kinds)[import] = AppEvent::Import;
}

// "--app=FILE" and "--restore=FILE" as "--app FILE": the flags name the
// file that follows; option values (the text of -e, labels) stay as given.
std::vector<std::string> splitFlagValues(int argc, const char* const* argv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; i++) {
    std::string arg = argv[i];
    // How many of the next words belong to this option. They are copied unread, so in "-e --app=x"
    // the second word stays the source text.
    int values = 0;
    for (const char* option : {"-e", "--pack", "-L", "--key", "--menu", "--export"})
      if (arg == option) values = 1;
    if (arg == "--import") values = 2;
    if (i > 0 && (arg.rfind("--app=", 0) == 0 || arg.rfind("--restore=", 0) == 0)) {
      // Only the first "=" splits: "--app=a=b.ov" becomes "--app" and "a=b.ov".
      size_t equals = arg.find('=');
      args.push_back(arg.substr(0, equals));
      args.push_back(arg.substr(equals + 1));
      continue;
    }
    args.push_back(arg);
    // Stops at the end of the arguments, leaving a missing value for CLI11 to report.
    for (; values > 0 && i + 1 < argc; values--) args.push_back(argv[++i]);
  }
  return args;
}

// A -L folder that does not exist is searched in vain: said, not refused.
void warnMissingFolders(NvxCommandLine* line) {
  for (const std::string& directory : line->libraryDirectories) {
    struct stat info {};
    std::string why;
    // stat follows symbolic links, so a link to a folder counts as a folder.
    if (::stat(directory.c_str(), &info) != 0)
      why = std::strerror(errno);
    else if (!S_ISDIR(info.st_mode))
      why = "Not a directory";
    else
      continue;
    line->warnings.push_back("-L " + directory + ": " + why);
  }
}

}  // namespace

NvxParse parseNvxCommandLine(int argc, const char* const* argv, NvxCommandLine* line,
                             std::string* message) {
  CLI::App app{
      "Runs Nuvex source from FILE, from the text of -e or from standard input; "
      "with --app an application file; events apply in the order given.",
      "nvx"};
  app.add_flag("--version", line->version, "Prints the engine's version");
  app.add_flag("--list", line->list, "Prints instance 0's display list after the run");
  app.add_flag("--no-lapack", line->noLapack, "Uses the engine's own linear algebra only");
  app.add_flag("--app", line->app,
               "FILE is an application (.ov): loaded, initialised and drawn; or saved data "
               "(.ovd, first line \"%OV NAME.ov\"): the application NAME.ov beside it, with the "
               "data read into its variables");
  app.add_flag("--check", line->check, "With --app: the application's consistency warnings");
  app.add_flag("--restore", line->restore, "FILE is a packed application: restored");
  CLI::Option* pack = app.add_option("--pack", line->packPath,
                                     "With --app: the application packed into the new file OUT")
                          ->type_name("OUT");
  app.add_option("-L", line->libraryDirectories,
                 "A folder to look for libraries in (repeatable, searched in order)")
      ->allow_extra_args(false)
      ->type_name("DIR");
  CLI::Option* text = app.add_option("-e", line->text, "The source to run")->type_name("TEXT");
  CLI::Option* file = app.add_option("FILE", line->file, "The source file");
  std::map<const CLI::Option*, AppEvent::Kind> kinds;
  std::vector<std::string> values[4];
  addEventOptions(&app, &kinds, values);
  std::vector<std::string> args = splitFlagValues(argc, argv);
  // Points into the strings of args, which must stay unchanged until the parse is done.
  std::vector<const char*> pointers;
  for (const std::string& arg : args) pointers.push_back(arg.c_str());
  // CallForHelp derives from ParseError, so it has to be caught first, or asking for help would be
  // returned as an error.
  try {
    app.parse(int(pointers.size()), pointers.data());
  } catch (const CLI::CallForHelp&) {
    *message = app.help();
    return NvxParse::Help;
  } catch (const CLI::ParseError& e) {
    std::string what = e.what();
    *message = what.rfind("-L:", 0) == 0 ? "-L needs a directory" : what;
    return NvxParse::Error;
  }
  // Counts tell an option given with an empty value, such as -e "", from one not given.
  line->pack = pack->count() > 0;
  line->hasText = text->count() > 0;
  line->hasFile = file->count() > 0;
  for (const std::string& directory : line->libraryDirectories)
    if (!checkLibraryDirectory(directory, message)) return NvxParse::Error;
  warnMissingFolders(line);
  // The map's keys point to options owned by app, so the events are collected while app still
  // exists.
  line->events = eventsInOrder(app, kinds);
  for (const AppEvent& event : line->events)
    if (!checkAppEvent(event, message)) return NvxParse::Error;
  return NvxParse::Run;
}
