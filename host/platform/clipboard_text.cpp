/*
 * Writes and reads the clipboard's plain text as raw bytes. Line ends are converted only on the
 * way in; reading hands back any CR LF as it stands.
 */
#include "host/platform/clipboard_text.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <cstring>

namespace {

const QString PlainText = QStringLiteral("text/plain");

}  // namespace

std::string withCrLfLineEnds(const char* bytes, int32_t length) {
  std::string out;
  if (bytes == nullptr || length <= 0) return out;
  out.reserve(size_t(length) + size_t(length) / 8);
  for (int32_t i = 0; i < length; i++) {
    // The look back is at the input, so an existing CR LF is kept: "a\nb\r\nc" becomes
    // "a\r\nb\r\nc".
    if (bytes[i] == '\n' && i > 0 && bytes[i - 1] != '\r') out += '\r';
    out += bytes[i];
  }
  return out;
}

int copyTextToClipboard(const char* bytes, int32_t length) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard == nullptr) return 1;
  std::string text = withCrLfLineEnds(bytes, length);
  auto* data = new QMimeData;
  data->setData(PlainText, QByteArray(text.data(), qsizetype(text.size())));
  // The clipboard takes ownership of data, so it must not be deleted here.
  clipboard->setMimeData(data);
  return 1;
}

bool readClipboardText(std::string* text) {
  text->clear();
  QClipboard* clipboard = QGuiApplication::clipboard();
  const QMimeData* data = clipboard != nullptr ? clipboard->mimeData() : nullptr;
  if (data == nullptr || !data->hasFormat(PlainText)) return false;
  QByteArray bytes = data->data(PlainText);
  size_t size = size_t(bytes.size());
  // Without a NUL the whole text is taken; a NUL in first place leaves it empty, which answers
  // false.
  if (const void* nul = std::memchr(bytes.constData(), 0, size))
    size = size_t(static_cast<const char*>(nul) - bytes.constData());
  text->assign(bytes.constData(), size);
  return !text->empty();
}
