#include "cli/uJsonHead.h"

#include "frontend/uVersion.h"

TJsonObject JsonHead(const char* type) {
  TJsonObject head;
  head.Text("type", type).Number("schema", cJsonSchema).Text("program", "zot-update-cli").Text("version", cProgramVersion);
  return head;
}
