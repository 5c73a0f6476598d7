// The DOS-style file layer (drive C: is the start folder). Filled in by the file-layer work.
#pragma once
namespace platform {
class DosFiles;
}
