// postgres-cluster: a private PostgreSQL cluster for tests that cannot hold one themselves (those
// under Wine): a database loaded from an SQL file, its ODBC connection string in a file, the line
// "listening on 127.0.0.1:PORT", and the cluster stopped on SIGTERM or SIGINT.
#include <csignal>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <string>

#include "tests/support/postgres_cluster.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: postgres-cluster DATABASE SQL_FILE CONNECTION_FILE\n"
                 "  starts a cluster, loads SQL_FILE into DATABASE, writes its ODBC connection\n"
                 "  string to CONNECTION_FILE, prints \"listening on 127.0.0.1:PORT\" and runs\n"
                 "  until SIGTERM or SIGINT\n";
    return 2;
  }
  // Taken before the cluster starts, so a signal during its start still ends it cleanly.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  sigprocmask(SIG_BLOCK, &stop, nullptr);
  try {
    test_support::PostgresCluster cluster;
    cluster.CreateDatabase(argv[1], argv[2]);
    std::ofstream(argv[3], std::ios::binary) << cluster.ConnectionString(argv[1]) << "\n";
    std::cout << "listening on 127.0.0.1:" << cluster.port() << std::endl;
    int signal = 0;
    sigwait(&stop, &signal);
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "postgres-cluster: " << e.what() << std::endl;
    return 1;
  }
}
