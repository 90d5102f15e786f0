#include "host/platform/preferences_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringDecoder>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/files/file_replacement.h"
#include "host/files/whole_file.h"

namespace {

const char* const Group = "1.0";

QString configFolder() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && xdg[0] == '/') return QString::fromUtf8(xdg);
  return QDir::homePath() + "/.config";
}

// True when the file at path is a settings file QSettings reads as it is:
// readable, UTF-8 text without NUL bytes, no format error.
bool isReadableSettingsFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError || bytes.contains('\0')) return false;
  QStringDecoder decoder(QStringDecoder::Utf8);
  QString text = decoder.decode(bytes);
  if (decoder.hasError()) return false;
  QSettings settings(path, QSettings::IniFormat);
  return settings.status() == QSettings::NoError;
}

// An integer value; false when missing or not a decimal number.
// Values this process wrote come back with their own type (the settings
// are cached), values of the file as text.
bool readInteger(const QSettings& s, const char* key, int64_t* out) {
  QVariant v = s.value(key);
  switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
      *out = v.toLongLong();
      return true;
    case QMetaType::QString: {
      bool ok = false;
      qlonglong n = v.toString().trimmed().toLongLong(&ok, 10);
      if (ok) *out = n;
      return ok;
    }
    default:
      return false;
  }
}

// An int32 value as a 32-bit word: decimal from INT32_MIN to UINT32_MAX,
// wrapped into int32; anything else leaves the default.
void readWord(const QSettings& s, const char* key, int32_t* out) {
  int64_t n = 0;
  if (readInteger(s, key, &n) && n >= INT32_MIN && n <= int64_t(UINT32_MAX))
    *out = int32_t(uint32_t(uint64_t(n)));
}

bool readText(const QSettings& s, const char* key, std::string* out) {
  QVariant v = s.value(key);
  if (v.typeId() != QMetaType::QString) return false;
  *out = v.toString().toStdString();
  return true;
}

// What reading found out of range: "Key=value" texts and their groups.
struct RangeNotes {
  std::string text;
  unsigned groups = 0;
};

// A number that must lie in [low, high] (or, with `eitherSign`, its
// magnitude): outside, the field keeps its default and the value is noted.
void readBounded(const QSettings& s, const char* key, int64_t low, int64_t high, bool eitherSign,
                 unsigned group, int32_t* field, RangeNotes* notes) {
  int64_t n = 0;
  if (!readInteger(s, key, &n)) return;
  const bool inside = (n >= low && n <= high) || (eitherSign && n <= -low && n >= -high);
  if (inside) {
    *field = int32_t(n);
    return;
  }
  notes->text += std::string(notes->text.empty() ? "" : ", ") + key + "=" + std::to_string(n);
  notes->groups |= group;
}

void readMemory(const QSettings& s, RuntimePreferences* p) {
  int64_t n = 0;
  p->memMin = limitMemMin(readInteger(s, "MemMin", &n) ? n : PreferenceMemSmallest);
  p->memMax = limitMemMax(readInteger(s, "MemMax", &n) ? n : PreferenceMemMaxDefault, p->memMin);
}

// A font's face name is cut to this many units.
constexpr qsizetype FigFontNameUnits = 31;

void readFormat(const QSettings& s, RuntimePreferences* p, RangeNotes* notes) {
  for (const char* key : {"FormatType", "FormatImagSymbol", "FormatLoose", "FormatNDigits"})
    p->formatStored = p->formatStored || s.contains(key);
  std::string text;
  if (readText(s, "FormatType", &text)) p->formatType = chooseFormatLetter(text);
  if (readText(s, "FormatImagSymbol", &text)) p->formatImagSymbol = chooseImaginaryUnit(text);
  readBounded(s, "FormatLoose", 0, 1, false, PreferenceValuesFormat, &p->formatLoose, notes);
  readBounded(s, "FormatNDigits", 0, PreferenceFormatDigitsLargest, false, PreferenceValuesFormat,
              &p->formatNDigits, notes);
}

void readValues(const QSettings& s, RuntimePreferences* p, RangeNotes* notes) {
  readMemory(s, p);
  readWord(s, "CodeOptimization", &p->codeOptimization);
  readWord(s, "IgnorePrivate", &p->ignorePrivate);
  readWord(s, "LimitMouseRate", &p->limitMouseRate);
  readWord(s, "DiscardAssert", &p->discardAssert);
  readWord(s, "InteractiveHilight", &p->interactiveHighlight);
  readWord(s, "ThickLines", &p->thickLines);
  readBounded(s, "BkColor", 0, PreferenceBkColorLargest, false, PreferenceValuesBkColor,
              &p->bkColor, notes);
  readWord(s, "OVPossibleErrorWarnings", &p->possibleErrorWarnings);
  readWord(s, "AskBeforeClosing", &p->askBeforeClosing);
  readFormat(s, p, notes);
  readWord(s, "WindowFlags", &p->windowFlags);
  readWord(s, "WindowShowCmd", &p->windowShowCmd);
  readWord(s, "WindowLeft", &p->windowLeft);
  readWord(s, "WindowTop", &p->windowTop);
  readWord(s, "WindowRight", &p->windowRight);
  readWord(s, "WindowBottom", &p->windowBottom);
  QVariant face = s.value("FigFontName");
  if (face.typeId() == QMetaType::QString)
    p->figFontName = face.toString().left(FigFontNameUnits).toStdU16String();
  readBounded(s, "FigFontSize", PreferenceFontHeightSmallest, PreferenceFontHeightLargest, true,
              PreferenceValuesFigureFont, &p->figFontSize, notes);
  QVariant bars = s.value("BarSettings");
  if (bars.typeId() == QMetaType::QByteArray) {
    QByteArray bytes = bars.toByteArray();
    p->barSettings.assign(bytes.constData(), size_t(bytes.size()));
  }
}

void writeValues(QSettings* s, const RuntimePreferences& p, unsigned values) {
  if (values & PreferenceValuesStartup) {
    s->setValue("MemMin", p.memMin);
    s->setValue("MemMax", p.memMax);
    s->setValue("CodeOptimization", p.codeOptimization);
    s->setValue("IgnorePrivate", p.ignorePrivate);
    s->setValue("LimitMouseRate", p.limitMouseRate);
    s->setValue("DiscardAssert", p.discardAssert);
    s->setValue("OVPossibleErrorWarnings", p.possibleErrorWarnings);
    s->setValue("AskBeforeClosing", p.askBeforeClosing);
  }
  if (values & PreferenceValuesFormat) {
    s->setValue("FormatType", QString(QChar(p.formatType)));
    s->setValue("FormatImagSymbol", QString(QChar(p.formatImagSymbol)));
    s->setValue("FormatLoose", p.formatLoose);
    s->setValue("FormatNDigits", p.formatNDigits);
  }
  if (values & PreferenceValuesPlacement) {
    s->setValue("WindowFlags", p.windowFlags);
    s->setValue("WindowShowCmd", p.windowShowCmd);
    s->setValue("WindowLeft", p.windowLeft);
    s->setValue("WindowRight", p.windowRight);
    s->setValue("WindowTop", p.windowTop);
    s->setValue("WindowBottom", p.windowBottom);
  }
  if (values & PreferenceValuesBarSettings)
    s->setValue("BarSettings", QByteArray(p.barSettings.data(), qsizetype(p.barSettings.size())));
  if (values & PreferenceValuesInteractiveHighlight)
    s->setValue("InteractiveHilight", p.interactiveHighlight);
  if (values & PreferenceValuesThickLines) s->setValue("ThickLines", p.thickLines);
  if (values & PreferenceValuesBkColor) s->setValue("BkColor", p.bkColor);
  if (values & PreferenceValuesFigureFont) {
    std::u16string face = p.figFontName.substr(0, FigFontNameUnits);
    s->setValue("FigFontName", QString::fromStdU16String(face));
    s->setValue("FigFontSize", p.figFontSize);
  }
}

}  // namespace

std::string runtimePreferencesPath(const char* executable) {
  QString name = QFileInfo(QString::fromUtf8(executable)).completeBaseName();
  return (configFolder() + "/Halvorn/" + name + ".ini").toStdString();
}

bool loadRuntimePreferences(const char* executable, RuntimePreferences* out, std::string* message) {
  *out = RuntimePreferences{};
  QString path = QString::fromStdString(runtimePreferencesPath(executable));
  if (!QFileInfo::exists(path)) return true;
  if (!isReadableSettingsFile(path)) {
    *message = path.toStdString() + ": the preferences cannot be read; the defaults are used";
    return false;
  }
  QSettings settings(path, QSettings::IniFormat);
  settings.beginGroup(Group);
  RangeNotes notes;
  readValues(settings, out, &notes);
  out->outOfRange = notes.groups;
  if (!notes.text.empty())
    *message = path.toStdString() + ": " + notes.text +
               (notes.text.find(',') == std::string::npos ? " is" : " are") +
               " out of range; the defaults are used";
  return true;
}

namespace {

constexpr char ScratchPattern[] = ".preferences-XXXXXX.ini";

// A write's scratch file (and the settings' lock files beside it) stays
// behind when the writer is killed. Writers hold the folder with a shared
// lock while their scratch file exists; one that finds the folder free of
// others first removes every scratch file in it, which no living writer
// can then own.
class ScratchFolder {
 public:
  explicit ScratchFolder(const QString& folder) {
    fd_ = open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return;
    if (flock(fd_, LOCK_EX | LOCK_NB) == 0) {
      QDir dir(folder);
      // With the settings' own lock files of the scratch file (".lock",
      // ".lock.rmlock").
      const QString pattern = QString(ScratchPattern).replace("XXXXXX.ini", "*");
      for (const QString& name :
           dir.entryList({pattern}, QDir::Files | QDir::Hidden | QDir::System))
        dir.remove(name);
    }
    flock(fd_, LOCK_SH);
  }
  ~ScratchFolder() {
    if (fd_ >= 0) close(fd_);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

 private:
  int fd_ = -1;
};

// The file's new text: its readable values (none from an unreadable file)
// with the chosen ones changed, settled in a scratch file beside it. The
// file itself is never written here.
bool preparePreferences(const QString& path, bool keepOld, const RuntimePreferences& prefs,
                        unsigned values, std::string* text, std::string* why) {
  const QString folder = QFileInfo(path).absolutePath();
  ScratchFolder held(folder);
  QTemporaryFile scratch(folder + "/" + ScratchPattern);
  if (!scratch.open()) {
    *why = scratch.errorString().toStdString();
    return false;
  }
  // The old values, or a line end: a full disk shows here with its reason
  // (the settings' own write gives none).
  QByteArray bytes("\n");
  if (keepOld) {
    QFile old(path);
    if (!old.open(QIODevice::ReadOnly)) {
      *why = old.errorString().toStdString();
      return false;
    }
    bytes = old.readAll();
  }
  if (scratch.write(bytes) != bytes.size() || !scratch.flush()) {
    *why = scratch.errorString().toStdString();
    return false;
  }
  scratch.close();
  {
    QSettings settings(scratch.fileName(), QSettings::IniFormat);
    settings.beginGroup(Group);
    writeValues(&settings, prefs, values);
    settings.endGroup();
    settings.sync();
    if (settings.status() != QSettings::NoError) {
      *why = "the settings could not be written beside it";
      return false;
    }
  }
  return readWholeFile(scratch.fileName().toStdString().c_str(), text, why);
}

}  // namespace

bool saveRuntimePreferences(const char* executable, const RuntimePreferences& prefs,
                            unsigned values, std::string* message) {
  QString path = QString::fromStdString(runtimePreferencesPath(executable));
  const std::string file = path.toStdString();
  QDir().mkpath(QFileInfo(path).absolutePath());
  const bool exists = QFileInfo::exists(path);
  const bool readable = exists && isReadableSettingsFile(path);
  std::string text, why;
  if (!preparePreferences(path, readable, prefs, values, &text, &why)) {
    *message = cannotWriteMessage(file.c_str(), why) + "; the preferences were not saved" +
               (exists ? " and the file is as it was" : "");
    return false;
  }
  // An unreadable file is kept aside, only now that its replacement is
  // ready.
  if (exists && !readable) {
    std::string aside = file + ".bad";
    if (std::rename(file.c_str(), aside.c_str()) != 0) {
      *message = file + ": the unreadable preferences cannot be moved to " + aside + ": " +
                 std::strerror(errno) + "; the preferences were not saved";
      return false;
    }
  }
  if (!replaceFileContents(file.c_str(), text.data(), text.size(), &why)) {
    *message = cannotWriteMessage(file.c_str(), why) + "; the preferences were not saved" +
               (readable ? " and the file is as it was"
                         : (exists ? " (the unreadable file is now " + file + ".bad)" : ""));
    return false;
  }
  return true;
}
