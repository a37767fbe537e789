// Starts or stops the PostgreSQL cluster the server tests run against a second time:
//   mj_pg_cluster start DIR | stop DIR
#include <cstdio>
#include <cstring>

#include "tests/common/PgCluster.h"

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "start") != 0 && std::strcmp(argv[1], "stop") != 0)) {
    std::fprintf(stderr, "usage: mj_pg_cluster start|stop DIR\n");
    return 2;
  }
  mjtest::PgCluster cluster(argv[2]);
  if (std::strcmp(argv[1], "stop") == 0) {
    cluster.Stop();
    return 0;
  }
  std::string error;
  if (!cluster.Start(&error)) {
    std::fprintf(stderr, "mj_pg_cluster: %s\n", error.c_str());
    return 1;
  }
  std::printf("PostgreSQL cluster on the socket in %s\n", argv[2]);
  return 0;
}
