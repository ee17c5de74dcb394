/*
 * Builds a GTK menu bar from plain menu descriptions, then works on the finished widgets: reading
 * them back, finding an item by id, activating it and opening a menu. Items other than separators
 * carry their id and shortcut text as object data on the widget. Read-back, lookup and the action
 * callback all use that data, so no separate table has to be kept in step. The callbacks sit in
 * one heap block owned by the bar, and the item signals point into it. Apart from the label
 * conversion, this is direct widget work and belongs on the GTK main thread.
 */
#include "platform/menu_bar.hpp"

#include <gtk/gtk.h>

#include <memory>

namespace vorlandine::platform {

namespace {

constexpr const char* kIdKey = "vorlandine-menu-id";
constexpr const char* kShortcutKey = "vorlandine-menu-shortcut";

// One block per bar, freed with the bar's object data. Edit items reach it through EditData;
// action items take it directly as their signal data.
struct Handlers {
  MenuBarHandlers h;
};

// One per edit item, freed with its signal connection. The handlers pointer is borrowed from the
// bar and must not be deleted here.
struct EditData {
  Handlers* handlers;
  EditCommand command;
};

// The item gets its own box with two labels, because the shortcut must show at the right without
// being registered as an accelerator. The returned widget is still floating; appending it to a
// menu hands it over.
GtkWidget* item_widget(const NativeMenuItem& item) {
  GtkWidget* menu_item = gtk_menu_item_new();
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 24);
  GtkWidget* label = gtk_label_new_with_mnemonic(mnemonic_label(item.label).c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
  gtk_box_pack_start(GTK_BOX(box), label, TRUE, TRUE, 0);
  if (!item.shortcut.empty()) {
    GtkWidget* keys = gtk_label_new(item.shortcut.c_str());
    gtk_label_set_xalign(GTK_LABEL(keys), 1.0f);
    gtk_style_context_add_class(gtk_widget_get_style_context(keys), "accelerator");
    gtk_box_pack_end(GTK_BOX(box), keys, FALSE, FALSE, 0);
  }
  gtk_container_add(GTK_CONTAINER(menu_item), box);
  // The mnemonic belongs to the item, so the underlined letter chooses it while the menu is open.
  gtk_label_set_mnemonic_widget(GTK_LABEL(label), menu_item);
  // The strings are copied because the widget outlives the NativeMenuItem it was made from; g_free
  // releases each copy with the widget.
  g_object_set_data_full(G_OBJECT(menu_item), kIdKey, g_strdup(item.id.c_str()), g_free);
  g_object_set_data_full(G_OBJECT(menu_item), kShortcutKey, g_strdup(item.shortcut.c_str()), g_free);
  return menu_item;
}

// Relies on item_widget packing the label before the shortcut, so the first child of the box is
// the label. The text comes back with its underscores, not as it is drawn.
std::string label_text(GtkWidget* menu_item) {
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(menu_item));
  if (GTK_IS_LABEL(child)) return gtk_label_get_label(GTK_LABEL(child));
  if (!GTK_IS_BOX(child)) return {};
  GList* kids = gtk_container_get_children(GTK_CONTAINER(child));
  std::string out = kids && GTK_IS_LABEL(kids->data) ? gtk_label_get_label(GTK_LABEL(kids->data)) : "";
  g_list_free(kids);
  return out;
}

std::string data_text(GtkWidget* w, const char* key) {
  auto* s = static_cast<const char*>(g_object_get_data(G_OBJECT(w), key));
  return s ? s : "";
}

// Searches in display order and keeps the first match. Separators are passed over before the id is
// compared: they carry no id, so data_text would give an empty string and an empty search id would
// match them.
GtkWidget* find_item(GtkWidget* bar, std::string_view id) {
  GtkWidget* found = nullptr;
  GList* tops = gtk_container_get_children(GTK_CONTAINER(bar));
  for (GList* t = tops; t && !found; t = t->next) {
    GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(t->data));
    if (!sub) continue;
    GList* items = gtk_container_get_children(GTK_CONTAINER(sub));
    for (GList* i = items; i; i = i->next)
      if (!GTK_IS_SEPARATOR_MENU_ITEM(i->data) && data_text(GTK_WIDGET(i->data), kIdKey) == id) {
        found = GTK_WIDGET(i->data);
        break;
      }
    g_list_free(items);
  }
  g_list_free(tops);
  return found;
}

}  // namespace

// One pass from left to right, where "&&" uses up two characters so its second half cannot start a
// mnemonic. For example, "R&&D &x_y" becomes "R&D _x__y".
std::string mnemonic_label(std::string_view in) {
  std::string out;
  for (size_t i = 0; i < in.size(); ++i) {
    char c = in[i];
    if (c == '&') {
      if (i + 1 < in.size() && in[i + 1] == '&') {
        out += '&';
        ++i;
      } else {
        out += '_';
      }
    } else if (c == '_') {
      out += "__";
    } else {
      out += c;
    }
  }
  return out;
}

GtkWidget* build_gtk_menu_bar(const std::vector<NativeMenu>& menus, MenuBarHandlers handlers, std::string* error) {
  GtkWidget* bar = gtk_menu_bar_new();
  if (!bar) {
    if (error) *error = "the menu bar could not be made";
    return nullptr;
  }
  // Attached before any item is connected, so the raw pointer given to the signals has an owner
  // from the start and lasts as long as the bar.
  auto* shared = new Handlers{std::move(handlers)};
  g_object_set_data_full(G_OBJECT(bar), "vorlandine-handlers", shared,
                         +[](gpointer p) { delete static_cast<Handlers*>(p); });
  for (const auto& menu : menus) {
    GtkWidget* top = gtk_menu_item_new_with_mnemonic(mnemonic_label(menu.title).c_str());
    GtkWidget* sub = gtk_menu_new();
    if (!top || !sub) {
      if (error) *error = "the menu \"" + menu.title + "\" could not be made";
      gtk_widget_destroy(bar);
      return nullptr;
    }
    for (const auto& item : menu.items) {
      if (item.kind == NativeMenuItem::Kind::separator) {
        gtk_menu_shell_append(GTK_MENU_SHELL(sub), gtk_separator_menu_item_new());
        continue;
      }
      GtkWidget* w = item_widget(item);
      if (!w) {
        if (error) *error = "the menu item \"" + item.label + "\" could not be made";
        gtk_widget_destroy(bar);
        return nullptr;
      }
      if (item.kind == NativeMenuItem::Kind::edit) {
        // This block belongs to a single item, so the connection carries its own destroy function,
        // unlike the shared handlers passed to action items below.
        auto* data = new EditData{shared, item.edit};
        g_signal_connect_data(w, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer p) {
                                auto* d = static_cast<EditData*>(p);
                                if (d->handlers->h.on_edit) d->handlers->h.on_edit(d->command);
                              }),
                              data, +[](gpointer p, GClosure*) { delete static_cast<EditData*>(p); }, GConnectFlags(0));
      } else {
        // The id is read from the widget when the item is chosen, so the signal data can be the
        // shared block and needs no destroy function.
        g_signal_connect(w, "activate", G_CALLBACK(+[](GtkMenuItem* mi, gpointer p) {
                           auto* h = static_cast<Handlers*>(p);
                           if (h->h.on_item) h->h.on_item(data_text(GTK_WIDGET(mi), kIdKey));
                         }),
                         shared);
      }
      gtk_menu_shell_append(GTK_MENU_SHELL(sub), w);
    }
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), sub);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), top);
  }
  return bar;
}

GtkWidget* above(GtkWidget* bar, GtkWidget* content) {
  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(column), bar, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(column), content, TRUE, TRUE, 0);
  return column;
}

std::vector<ShownMenu> read_gtk_menu_bar(GtkWidget* bar) {
  std::vector<ShownMenu> out;
  if (!bar) return out;
  GList* tops = gtk_container_get_children(GTK_CONTAINER(bar));
  for (GList* t = tops; t; t = t->next) {
    ShownMenu m;
    // A menu item may have no label, and a std::string cannot be built from null.
    m.title = gtk_menu_item_get_label(GTK_MENU_ITEM(t->data)) ? gtk_menu_item_get_label(GTK_MENU_ITEM(t->data)) : "";
    if (GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(t->data))) {
      GList* items = gtk_container_get_children(GTK_CONTAINER(sub));
      for (GList* i = items; i; i = i->next) {
        GtkWidget* w = GTK_WIDGET(i->data);
        ShownItem s;
        if (GTK_IS_SEPARATOR_MENU_ITEM(w)) {
          s.separator = true;
        } else {
          s.id = data_text(w, kIdKey);
          s.label = label_text(w);
          s.shortcut = data_text(w, kShortcutKey);
        }
        m.items.push_back(std::move(s));
      }
      g_list_free(items);
    }
    out.push_back(std::move(m));
  }
  g_list_free(tops);
  return out;
}

// The list belongs to GTK, so it is counted but not freed.
int accel_group_count(GtkWindow* window) {
  return window ? int(g_slist_length(gtk_accel_groups_from_object(G_OBJECT(window)))) : 0;
}

bool activate_gtk_menu_item(GtkWidget* bar, std::string_view id) {
  GtkWidget* item = find_item(bar, id);
  if (!item) return false;
  gtk_menu_item_activate(GTK_MENU_ITEM(item));
  return true;
}

// The negative case is handled before the cast to guint, which would turn -1 into a huge index. An
// index past the last menu gives a null node and the answer false.
bool open_gtk_menu(GtkWidget* bar, int index) {
  if (index < 0) {
    gtk_menu_shell_deactivate(GTK_MENU_SHELL(bar));
    return true;
  }
  GList* tops = gtk_container_get_children(GTK_CONTAINER(bar));
  GList* at = g_list_nth(tops, guint(index));
  bool ok = at != nullptr;
  if (ok) gtk_menu_shell_select_item(GTK_MENU_SHELL(bar), GTK_WIDGET(at->data));
  g_list_free(tops);
  return ok;
}

}  // namespace vorlandine::platform
