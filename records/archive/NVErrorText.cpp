/*
 * Turns an exception into the file, message and place of one printable error line.
 * CurrentErrorText rethrows the exception being handled, sorts it by type and fills a TErrorText;
 * ExceptionMessage supplies the wording for the library's own errors. The parts stay raw until
 * Line or MessageWithPlace passes them through SafeText.
 */
#include "records/archive/NVErrorText.h"

#include <filesystem>
#include <new>

#include "records/desc/NVErrors.h"
#include "records/json/NVJson.h"
#include "support/SafeText.h"

namespace nv {

std::string TErrorText::MessageWithPlace() const {
  return SafeText(Place.empty() ? Message : Message + " (" + Place + ")", TTextFrom::Mixed);
}

std::string TErrorText::Line() const { return SafeText("nvf: " + File + ": ", TTextFrom::Mixed) + MessageWithPlace(); }

namespace {

// The record layer's message "<type> <code> <text>" with the meaning of its
// code from the error table: "NVM 4009 LoadRecFromStream: child blocks end
// before the parent's data length is used up".
std::string WithCodeMeaning(const std::string& message) {
  size_t sp = message.find(' ');
  // The four characters after the space must exist: "NVM 40" comes back unchanged.
  if (sp == std::string::npos || message.size() < sp + 5) return message;
  int code = 0;
  for (size_t i = sp + 1; i < sp + 5; ++i) {
    char c = message[i];
    if (c < '0' || c > '9') return message;
    code = code * 10 + (c - '0');
  }
  // A fifth digit or a letter straight after the four, as in "NVM 40091", means this is no code.
  if (message.size() > sp + 5 && message[sp + 5] != ' ') return message;
  const char* meaning = ErrorCodeMeaning(code);
  return meaning ? message + ": " + meaning : message;
}

}  // namespace

std::string ExceptionMessage(const Exception& e) {
  std::string message = dynamic_cast<const ENVObj*>(&e) ? WithCodeMeaning(e.Message()) : e.Message();
  return e.SysError() ? message + ": " + SysErrorMessage(e.SysError()) : message;
}

TErrorText CurrentErrorText(const std::string& file) {
  auto text = [&](const std::string& message, const TErrorPlace& place) {
    return TErrorText{place.File.empty() ? file : place.File, message, place.Text()};
  };
  try {
    // Needs an exception in flight, else the program terminates. Handlers are tried from the top,
    // so bad_alloc and filesystem_error must stand before std::exception, their base, or their own
    // texts would be lost.
    throw;
  } catch (const EJsonError& e) {
    // Its message names the place already.
    TErrorPlace fileOnly;
    fileOnly.File = e.Place().File;
    return text(e.Message(), fileOnly);
  } catch (const Exception& e) {
    return text(ExceptionMessage(e), e.Place());
  } catch (const std::bad_alloc&) {
    return text("out of memory", TErrorPlace{});
  } catch (const std::filesystem::filesystem_error& e) {
    return text(e.code().message(), TErrorPlace{});
  } catch (const std::exception& e) {
    return text(e.what(), TErrorPlace{});
  } catch (...) {
    return text("unknown error", TErrorPlace{});
  }
}

}  // namespace nv
