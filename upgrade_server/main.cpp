// upgrade-server: serves a folder to the upgrade clients, prints the list it would serve, makes
// the site's key pair and signs the folder.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <asio.hpp>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>

#include "platform/binary_stdout.h"
#include "platform/service_program.h"
#include "server_support/listen_address.h"
#include "server_support/server_run.h"
#include "upgrade/signature.h"
#include "upgrade_server/file_catalog.h"
#include "upgrade_server/request_log.h"
#include "upgrade_server/server.h"
#include "upgrade_server/site_manifest.h"

namespace {

using upgrade_server::FileCatalog;

// Turns a command line into one of four actions: serving a folder, printing its list, making a key
// pair or signing the folder. RunCommandLine parses the arguments into local variables and calls
// the function of the chosen subcommand, whose return value it passes on. Serving and listing
// share ListOptions and MakeCatalog, so the printed list is built by the same code as the served
// one. An exception thrown by an action becomes a line on standard error and the result 2.
struct ListOptions {
  std::string root;
  int mode = 0;
  std::string version;
};

// CLI11 keeps references to the fields of `options` and writes them while parsing, so the object
// must outlive the parse.
void AddListOptions(CLI::App& command, ListOptions& options) {
  command.add_option("--root", options.root, "folder whose files are served")
      ->required()
      ->check(CLI::ExistingDirectory);
  // The list header holds the mode as a single digit, hence 0 to 9.
  command.add_option("--mode", options.mode, "update mode digit of the list header")
      ->check(CLI::Range(0, 9));
  command.add_option("--version", options.version, "version text of the list header");
}

// FileCatalog holds a mutex and cannot be moved, so the return has to stay a plain constructor
// call, which builds the object directly in the caller's variable.
FileCatalog MakeCatalog(const ListOptions& options) {
  return FileCatalog(options.root, upgrade_server::MakeListHeader(options.mode, options.version),
                     [](const std::string& line) { upgrade_server::LogLine(line); });
}

// The server keeps a reference to the catalog, so the catalog is declared first and destroyed
// last.
int Serve(const ListOptions& options, const std::string& listen, int idle_seconds) {
  FileCatalog catalog = MakeCatalog(options);
  catalog.Current();  // digests up front, so the first client does not wait for them
  asio::io_context io;
  upgrade_server::Server server(io, server_support::ParseListenAddress(listen), catalog,
                                std::chrono::seconds(idle_seconds));
  // The constructor has already bound the port, so the announced endpoint shows the real number
  // even when `listen` asked for port 0.
  server_support::RunUntilSignalled(io, [&server] {
    server_support::AnnounceListening(server.LocalEndpoint());
    server.Start();
  });
  return 0;
}

// Both paths are plain strings, so swapping them would compile; the public one comes first.
int MakeKeys(const std::string& public_path, const std::string& private_path) {
  upgrade::WriteKeyFiles(upgrade::GenerateKeyPair(), public_path, private_path);
  std::cout << "wrote " << private_path << " (keep it off the served machine) and " << public_path
            << "\n";
  return 0;
}

int Sign(const std::string& root, const std::string& private_path) {
  const uint64_t sequence = upgrade_server::SignFolder(
      root, upgrade::ReadSecretKeyFile(private_path), std::chrono::system_clock::now());
  std::cout << "signed " << root << ", sequence " << sequence << "\n";
  return 0;
}

int PrintList(const ListOptions& options) {
  FileCatalog catalog = MakeCatalog(options);
  const std::string text = catalog.Current()->text;
  // The text already ends its lines with CR LF; Windows text mode would turn each into CR CR LF.
  platform::SetStdoutBinary();
  std::fwrite(text.data(), 1, text.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

// The command line without the program name, as a console gives it or the service's settings.
int RunCommandLine(std::vector<std::string> args) {
  CLI::App app("Serves a folder to the upgrade clients.", "upgrade-server");
  // Exactly one subcommand must be given, which lets the last return below stand for `list`
  // without testing it.
  app.require_subcommand(1);

  ListOptions serve_options;
  std::string listen = "127.0.0.1:9000";
  int idle_seconds = 60;
  CLI::App* serve = app.add_subcommand("serve", "serve the folder over TCP");
  AddListOptions(*serve, serve_options);
  serve->add_option("--listen", listen, "ADDRESS:PORT to listen on (port 0: any free port)")
      ->capture_default_str();
  serve->add_option("--idle-seconds", idle_seconds, "close connections silent this long")
      ->check(CLI::Range(1, 24 * 3600))
      ->capture_default_str();

  ListOptions list_options;
  CLI::App* list = app.add_subcommand("list", "print the list text exactly as it is served");
  AddListOptions(*list, list_options);

  // `private_key` serves both keygen and sign, as only one of them runs.
  std::string public_key, private_key;
  CLI::App* keygen = app.add_subcommand("keygen", "make the site's Ed25519 key pair");
  keygen->add_option("--private-key", private_key, "file for the private key (mode 0600)")
      ->required();
  keygen->add_option("--public-key", public_key, "file for the public key, for the clients")
      ->required();

  std::string sign_root;
  CLI::App* sign =
      app.add_subcommand("sign", "write the signed manifest of every served file into the folder");
  sign->add_option("--root", sign_root, "folder whose files are served")
      ->required()
      ->check(CLI::ExistingDirectory);
  sign->add_option("--private-key", private_key, "the site's private key file")
      ->required()
      ->check(CLI::ExistingFile);

  // CLI11 takes a vector's arguments from the back: `list --root d` must arrive as `d`, `--root`,
  // `list`.
  std::reverse(args.begin(), args.end());
  try {
    app.parse(args);
  } catch (const CLI::ParseError& e) {
    // A request for help also arrives here as a ParseError; exit prints the help or the error and
    // returns the matching code.
    return app.exit(e);
  }
  try {
    if (serve->parsed()) return Serve(serve_options, listen, idle_seconds);
    if (keygen->parsed()) return MakeKeys(public_key, private_key);
    if (sign->parsed()) return Sign(sign_root, private_key);
    return PrintList(list_options);
  } catch (const std::exception& failure) {
    std::cerr << "upgrade-server: " << failure.what() << "\n";
    return 2;
  }
}

const platform::ServiceProgram kService = server_support::ServerService(
    "HrmUpgradeServer", "HRM upgrade server", "Serves the program folder to the upgrade clients.",
    RunCommandLine);

}  // namespace

int main(int argc, char** argv) {
  return platform::RunServerMain(argc, argv, kService);
}
