#ifndef ZENDRO_CHECKUP_WINDOW_IDS_H
#define ZENDRO_CHECKUP_WINDOW_IDS_H

/* The check-up window's dialog template (resources/ZendroWebHost.rc) and its controls. */
#define IDD_CHECKUP 100
#define IDC_CHECKUP_SUMMARY 101
#define IDC_CHECKUP_REPORT 102
#define IDC_CHECKUP_REPAIR 103
#define IDC_CHECKUP_COPY 104

#endif
