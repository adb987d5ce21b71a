// Application state: one record per process, reached through tolvo_state.
#pragma once

#include <stdio.h>
#include <gtk/gtk.h>

struct account_details;

enum { AUDIO_DEVICE_BUTTONS = 20 };

// Widget fields hold the objects of the main UI definition by the same id;
// the record does not own them. Texts are GLib allocations owned here.
struct app_state {
    GtkWindow *main_window;
    GtkWindow *progress_window;
    GtkWindow *call_window;
    GtkWindow *call_history_window;
    GtkDialog *confirm_dialog;
    GtkDialog *addbuddy_dialog;
    GtkDialog *error_dialog;
    GtkDialog *preferences_dialog;
    GtkDialog *statistic_dialog;
    GtkDialog *adhoc_address_dialog;
    GtkWidget *progress_bar;
    GtkWidget *registration;
    GtkWidget *main_statusbar;
    GtkWidget *loglevel_scaler;
    GtkWidget *local_mic_volume_scaler;
    GtkWidget *remote_speaker_volume_scaler;
    GtkWidget *quality_scaler;
    GtkLabel *statistic_detail;
    GtkEntry *online_status;
    GtkEntry *adhoc_address;
    GtkEntry *adhoc_call_entry;
    GtkListStore *call_list;
    GtkListStore *callhistorylist;
    GtkListStore *freqlist;
    GtkTreeStore *buddytree;
    GtkTreeView *buddylistview;
    GtkTreeView *call_listview;
    GtkEntry *addbuddy_nickname;
    GtkEntry *addbuddy_address;
    GtkEntry *addbuddy_category;
    GtkEntry *account_name;
    GtkEntry *account_sip_url;
    GtkEntry *account_registrar;
    GtkEntry *account_realm;
    GtkEntry *account_user;
    GtkEntry *account_password;
    GtkEntry *account_proxy;
    GtkToggleButton *account_srtp;
    GtkToggleButton *account_active;
    GtkTreeView *account_selector;
    GtkListStore *account_list;
    GtkTreePath *account_selector_path;        // owned, freed when replaced
    struct account_details *preferences_account; // borrowed from the account list
    GtkEntry *ring_command;
    GtkEntry *help_command;
    GtkEntry *call_timeout;
    GtkEntry *im_command;
    GtkToggleButton *minimise_tray;
    GtkToggleButton *auto_register;
    GtkToggleButton *beep_on_im;
    GtkToggleButton *activity_log;
    GtkFileChooserButton *ring_wav_file;
    GtkComboBox *sampling_rate;
    GtkEntry *max_calls;
    GtkEntry *sip_port;
    GtkEntry *public_ip;
    GtkEntry *stun_server;
    GtkEntry *turn_server;
    GtkEntry *turn_user;
    GtkEntry *turn_realm;
    GtkEntry *turn_password;
    GtkToggleButton *disable_vad;
    GtkToggleButton *enable_ice;
    GtkToggleButton *turn_use_tcp;
    GtkToggleButton *disable_tcp;
    GtkToggleButton *disable_optional_srtp;
    GtkWidget *audio_input[AUDIO_DEVICE_BUTTONS];  // "audio_input%d"
    GtkWidget *audio_output[AUDIO_DEVICE_BUTTONS]; // "audio_output%d"
    GHashTable *im_windows;   // im_window_state by peer address
    GHashTable *active_calls; // active_call by remote address
    int playing;
    gchar *last_played_file;
    gchar *ringtone_file;
    GThread *gtk_thread;
    FILE *activity_log_stream;
};

extern "C" {
extern struct app_state *tolvo_state;

// Take and release the GDK lock, except on the GTK thread, which holds it.
void lock_gdk(void);
void unlock_gdk(void);
}
