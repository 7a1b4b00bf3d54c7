// upgrade-server: serves a folder to the upgrade clients, or prints the list it would serve.
#include <CLI/CLI.hpp>
#include <asio.hpp>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/binary_stdout.h"
#include "upgrade_server/file_catalog.h"
#include "upgrade_server/request_log.h"
#include "upgrade_server/server.h"

namespace {

using upgrade_server::FileCatalog;

struct ListOptions {
  std::string root;
  int mode = 0;
  std::string version;
};

void AddListOptions(CLI::App& command, ListOptions& options) {
  command.add_option("--root", options.root, "folder whose files are served")
      ->required()
      ->check(CLI::ExistingDirectory);
  command.add_option("--mode", options.mode, "update mode digit of the list header")
      ->check(CLI::Range(0, 9));
  command.add_option("--version", options.version, "version text of the list header");
}

FileCatalog MakeCatalog(const ListOptions& options) {
  return FileCatalog(options.root, upgrade_server::MakeListHeader(options.mode, options.version),
                     [](const std::string& line) { upgrade_server::LogLine(line); });
}

// "ADDRESS:PORT", the address in brackets when it is IPv6.
asio::ip::tcp::endpoint ParseListen(const std::string& text) {
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos) throw std::invalid_argument("--listen needs ADDRESS:PORT");
  std::string host = text.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  const std::string port_text = text.substr(colon + 1);
  size_t used = 0;
  unsigned long port = 0;
  try {
    port = std::stoul(port_text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (port_text.empty() || used != port_text.size() || port > 65535)
    throw std::invalid_argument("--listen: bad port \"" + port_text + "\"");
  std::error_code error;
  const asio::ip::address address = asio::ip::make_address(host, error);
  if (error) throw std::invalid_argument("--listen: bad address \"" + host + "\"");
  return {address, static_cast<unsigned short>(port)};
}

int Serve(const ListOptions& options, const std::string& listen, int idle_seconds) {
  FileCatalog catalog = MakeCatalog(options);
  catalog.Current();  // digests up front, so the first client does not wait for them
  asio::io_context io;
  upgrade_server::Server server(io, ParseListen(listen), catalog,
                                std::chrono::seconds(idle_seconds));
  const auto endpoint = server.LocalEndpoint();
  std::cout << "listening on " << endpoint.address().to_string() << ":" << endpoint.port()
            << std::endl;
  asio::signal_set stop(io, SIGINT, SIGTERM);
  stop.async_wait([&io](std::error_code, int) { io.stop(); });
  server.Start();
  std::vector<std::thread> helpers;
  const unsigned threads = std::max(2u, std::thread::hardware_concurrency());
  for (unsigned i = 1; i < threads; ++i) helpers.emplace_back([&io] { io.run(); });
  io.run();
  for (std::thread& helper : helpers) helper.join();
  return 0;
}

int PrintList(const ListOptions& options) {
  FileCatalog catalog = MakeCatalog(options);
  const std::string text = catalog.Current()->text;
  platform::SetStdoutBinary();
  std::fwrite(text.data(), 1, text.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app("Serves a folder to the upgrade clients.", "upgrade-server");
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

  CLI11_PARSE(app, argc, argv);
  try {
    if (serve->parsed()) return Serve(serve_options, listen, idle_seconds);
    return PrintList(list_options);
  } catch (const std::exception& failure) {
    std::cerr << "upgrade-server: " << failure.what() << "\n";
    return 2;
  }
}
