// Writing, signing, checking and reading the manifest text, every field checked strictly.
#include "upgrade/manifest.h"

#include <charconv>

namespace upgrade {
namespace {

constexpr std::string_view kTitle = "HRM upgrade manifest 1";
constexpr std::string_view kSequence = "sequence ";
constexpr std::string_view kSigned = "signed ";
constexpr std::string_view kFile = "file ";
constexpr std::string_view kSignature = "signature ";

template <typename Number>
bool ReadNumber(std::string_view text, Number& value) {
  // No sign, no leading zeros beyond a lone 0: one text per number.
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && text[0] != '-' &&
         text[0] != '+';
}

bool IsTime(std::string_view text) {
  // YYYY-MM-DDTHH:MM:SSZ
  static constexpr std::string_view kForm = "dddd-dd-ddTdd:dd:ddZ";
  if (text.size() != kForm.size()) return false;
  for (size_t i = 0; i < kForm.size(); ++i) {
    if (kForm[i] == 'd' ? (text[i] < '0' || text[i] > '9') : text[i] != kForm[i]) return false;
  }
  return true;
}

ManifestFile ReadFileLine(std::string_view rest) {
  ManifestFile file;
  const size_t size_end = rest.find(' ');
  if (size_end == std::string_view::npos || !ReadNumber(rest.substr(0, size_end), file.size) ||
      file.size > INT32_MAX)
    throw ManifestError("bad file size");
  rest.remove_prefix(size_end + 1);
  const auto digest = FromHex<32>(rest.substr(0, 64));
  if (!digest || rest.size() < 66 || rest[64] != ' ') throw ManifestError("bad SHA-256");
  file.sha256 = *digest;
  file.name = std::string(rest.substr(65));
  if (file.name.empty() ||
      file.name.find_first_of(std::string_view("\r\0|", 3)) != std::string::npos)
    throw ManifestError("bad file name");
  return file;
}

}  // namespace

std::string FormatManifestBody(const Manifest& manifest) {
  std::string text(kTitle);
  text += "\n";
  text += kSequence;
  text += std::to_string(manifest.sequence) + "\n";
  text += kSigned;
  text += manifest.signed_at + "\n";
  for (const ManifestFile& file : manifest.files) {
    text += kFile;
    text += std::to_string(file.size) + " " + Hex(file.sha256) + " " + file.name + "\n";
  }
  return text;
}

std::string SignManifest(const Manifest& manifest, const SecretKey& key) {
  const std::string body = FormatManifestBody(manifest);
  return body + std::string(kSignature) + Hex(Sign(body, key)) + "\n";
}

Manifest ParseManifestBody(std::string_view body) {
  if (body.size() > kMaxManifestBytes) throw ManifestError("longer than 16 MiB");
  Manifest manifest;
  size_t line_number = 0;
  bool have_sequence = false;
  std::unordered_map<std::string_view, bool> names;
  while (!body.empty()) {
    const size_t end = body.find('\n');
    if (end == std::string_view::npos) throw ManifestError("last line without its end");
    const std::string_view line = body.substr(0, end);
    body.remove_prefix(end + 1);
    ++line_number;
    if (line_number == 1) {
      if (line != kTitle) throw ManifestError("not a manifest");
    } else if (line_number == 2) {
      if (!line.starts_with(kSequence) ||
          !ReadNumber(line.substr(kSequence.size()), manifest.sequence))
        throw ManifestError("bad sequence number");
      have_sequence = true;
    } else if (line_number == 3) {
      if (!line.starts_with(kSigned) || !IsTime(line.substr(kSigned.size())))
        throw ManifestError("bad signing time");
      manifest.signed_at = std::string(line.substr(kSigned.size()));
    } else {
      if (!line.starts_with(kFile)) throw ManifestError("unknown line");
      if (manifest.files.size() == kMaxManifestFiles) throw ManifestError("too many files");
      manifest.files.push_back(ReadFileLine(line.substr(kFile.size())));
    }
  }
  if (!have_sequence || manifest.signed_at.empty()) throw ManifestError("incomplete");
  // Names are unique by bytes here; the list's own check folds letter case.
  for (const ManifestFile& file : manifest.files) {
    if (!names.emplace(file.name, true).second) throw ManifestError("file named twice");
  }
  return manifest;
}

Manifest VerifyManifest(std::string_view text, const PublicKey& key, bool* bad_signature) {
  if (bad_signature) *bad_signature = false;
  if (text.size() > kMaxManifestBytes) throw ManifestError("longer than 16 MiB");
  // The signature line is the last; the body is everything before it.
  if (text.empty() || text.back() != '\n') throw ManifestError("last line without its end");
  const size_t start = text.find_last_of('\n', text.size() - 2);
  const size_t body_size = start == std::string_view::npos ? 0 : start + 1;
  const std::string_view line = text.substr(body_size, text.size() - body_size - 1);
  if (!line.starts_with(kSignature)) throw ManifestError("no signature");
  const auto signature = FromHex<64>(line.substr(kSignature.size()));
  if (!signature) throw ManifestError("bad signature text");
  const std::string_view body = text.substr(0, body_size);
  if (!Verify(body, *signature, key)) {
    if (bad_signature) *bad_signature = true;
    throw ManifestError("signature does not match the key");
  }
  return ParseManifestBody(body);
}

std::unordered_map<std::string, const ManifestFile*> FilesByName(const Manifest& manifest) {
  std::unordered_map<std::string, const ManifestFile*> files;
  for (const ManifestFile& file : manifest.files) files.emplace(file.name, &file);
  return files;
}

}  // namespace upgrade
