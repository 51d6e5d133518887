#include "tests/support/uRigGuest.h"

#include <filesystem>

const char* const cRigAdapter = "usb-serial,chardev=logger,id=ftdi,serial=ZOT0001,bus=xhci.0,port=1";

std::vector<std::string> RigGuestCommand(const std::string& rigDir, const std::string& caseName,
                                         const std::string& loggerPath, const std::string& monitorSocket) {
  const std::filesystem::path rig = rigDir;
  return {"/usr/bin/qemu-system-x86_64", "-nodefaults", "-display", "none", "-m", "512", "-no-reboot",
          "-kernel", (rig / "vmlinux").string(), "-initrd", (rig / "initramfs.cpio").string(),
          "-append", "console=ttyS0 loglevel=4 zot.case=" + caseName, "-serial", "stdio",
          "-monitor", "unix:" + monitorSocket + ",server=on,wait=off", "-device", "qemu-xhci,id=xhci",
          "-chardev", "serial,id=logger,path=" + std::filesystem::canonical(loggerPath).string(),
          "-device", cRigAdapter};
}
