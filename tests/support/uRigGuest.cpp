/*
 * Puts together QEMU's command line as a list of arguments and starts nothing; the case name and
 * the boot choices end up in the kernel's command line, the choice of initramfs and the adapter's
 * device.
 */
#include "tests/support/uRigGuest.h"

#include <filesystem>

// chardev=logger and bus=xhci.0 refer to the ids that RigGuestCommand gives its character device
// and USB controller.
const char* const cRigAdapter = "usb-serial,chardev=logger,id=ftdi,serial=ZOT0001,bus=xhci.0,port=1";

std::vector<std::string> RigGuestCommand(const std::string& rigDir, const std::string& caseName,
                                         const std::string& loggerPath, const std::string& monitorSocket,
                                         const TRigBoot& boot) {
  const std::filesystem::path rig = rigDir;
  // systemd's own status lines would repeat on the console what its journal
  // forwards there.
  const std::string init = boot.Systemd ? " rdinit=/lib/systemd/systemd systemd.show_status=false" : "";
  // canonical follows a link to the terminal itself and throws when loggerPath does not exist.
  std::vector<std::string> command{
      "/usr/bin/qemu-system-x86_64", "-nodefaults", "-display", "none", "-m", "512", "-no-reboot",
      "-kernel", (rig / "vmlinux").string(),
      "-initrd", (rig / (boot.Systemd ? "initramfs-systemd.cpio" : "initramfs.cpio")).string(),
      "-append", "console=ttyS0 loglevel=4" + init + " zot.case=" + caseName + " " + boot.Arguments,
      "-serial", "stdio",
      "-monitor", "unix:" + monitorSocket + ",server=on,wait=off", "-device", "qemu-xhci,id=xhci",
      "-chardev", "serial,id=logger,path=" + std::filesystem::canonical(loggerPath).string()};
  if (boot.Plugged) command.insert(command.end(), {"-device", cRigAdapter});
  return command;
}
