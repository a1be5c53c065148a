/* The dev exam server's stand-in for the Windows setup program: a real PE that writes one
   line to the file named by "/LOG=" and ends. The server pads it above the update's size
   limit before serving it. */
#include <stdio.h>
#include <string.h>

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (strncmp(argv[i], "/LOG=", 5) == 0) {
      FILE* log = fopen(argv[i] + 5, "a");
      if (log) {
        fputs("dev setup stub: nothing to install\n", log);
        fclose(log);
      }
    }
  }
  return 0;
}
