// Identifiers shared by the resource script and the dialog's code.
#ifndef FENDREL_RESOURCES_RESOURCE_H
#define FENDREL_RESOURCES_RESOURCE_H

#define IDD_SETTINGS 101
#define IDC_THRESHOLD 1002
#define IDC_SHOW_PREVIEW 1005
#define IDC_SHOW_UNPROCESSED 1006

#endif
