// Sizes the console window it shares with fontmend.exe, for the runs under Wine, whose console
// on a terminal does not follow the terminal's size: started in the background on the same
// console, it reads the file its argument names every 20 ms and, when it holds "COLUMNS ROWS",
// gives the active screen buffer's window that size; "end" ends it.
#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::string done;
  for (;;) {
    Sleep(20);
    std::ifstream in(argv[1]);
    std::string order;
    std::getline(in, order);
    if (order == "end") return 0;
    if (order.empty() || order == done) continue;
    int columns = 0;
    int rows = 0;
    std::istringstream(order) >> columns >> rows;
    HANDLE active =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    SMALL_RECT window{0, 0, static_cast<SHORT>(columns - 1), static_cast<SHORT>(rows - 1)};
    if (active != INVALID_HANDLE_VALUE && SetConsoleWindowInfo(active, TRUE, &window)) done = order;
    if (active != INVALID_HANDLE_VALUE) CloseHandle(active);
  }
}
