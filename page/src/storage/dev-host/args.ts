// Argument reading with the native dispatcher's words, so the page meets the same refusals here.

/** text, optional text (null or missing), bool, number, list, record */
type Kind = 'text' | 'text?' | 'bool' | 'number' | 'list' | 'record';
type Params = readonly (readonly [string, Kind])[];

const T = 'text' as const;
const O = 'text?' as const;

/** Every command of the channel with its arguments in the order the host reads them. */
export const COMMANDS: Readonly<Record<string, Params>> = {
  vault_read: [['rel', T]],
  vault_write: [['rel', T], ['content', T], ['expected', O], ['rebasable', 'bool']],
  vault_create_binary: [['rel', T], ['base64', T]],
  vault_exists: [['rel', T]],
  vault_list: [['relDir', T]],
  vault_trash: [['rel', T]],
  vault_reveal: [['rel', O]],
  vault_mkdir: [['rel', T]],
  vault_rename: [['from', T], ['to', T]],
  vault_begin_move: [['from', T], ['to', T], ['manifest', T], ['payload', T]],
  vault_finish_move: [['id', T]],
  vault_rollback_move: [['id', T]],
  vault_saved_copies: [],
  vault_read_saved_copy: [['id', T]],
  watcher_status: [],
  vault_pick_folder: [['start', O], ['message', O]],
  vault_documents_root: [],
  vault_reopen_last: [],
  vault_cloud_root: [],
  vault_default_root: [],
  vault_folder_below: [['handle', T], ['relative', T]],
  vault_folder_facts: [['path', T]],
  vault_open: [['handle', T], ['playId', O]],
  folder_access_state: [],
  folder_access_retry: [],
  capabilities: [],
  get_last_vault: [],
  set_last_vault: [['handle', T]],
  versions_snapshot: [['playId', T], ['scriptId', T], ['reason', T], ['content', T], ['ext', T]],
  versions_list: [['playId', T], ['scriptId', T]],
  versions_read: [['playId', T], ['scriptId', T], ['name', T]],
  store_read: [['playId', T], ['rel', T]],
  store_write: [['playId', T], ['rel', T], ['content', T]],
  store_remove: [['playId', T], ['rel', T]],
  recovery_write: [['playId', T], ['scriptId', T], ['owner', T], ['content', T]],
  recovery_read: [['playId', T], ['scriptId', T], ['owner', T]],
  recovery_remove: [['playId', T], ['scriptId', T], ['owner', T]],
  recovery_release: [['playId', T], ['scriptId', T], ['owner', T]],
  recovery_list: [['playId', T], ['scriptId', O]],
  opens_take: [],
  opened_facts: [['path', T]],
  opened_read: [['path', T]],
  opened_read_binary: [['path', T]],
  opened_read_package: [['path', T]],
  list_user_formats: [],
  save_user_format: [['fileName', T], ['content', T]],
  trash_user_format: [['fileName', T]],
  import_format_file: [],
  export_format_file: [['suggestedName', T], ['content', T]],
  open_formats_folder: [],
  save_export: [['suggestedName', T], ['base64', T], ['kind', T]],
  print_export: [['jobTitle', T], ['base64', T]],
  get_settings: [],
  update_settings: [['patch', 'record']],
  app_info: [],
  reveal_plays_folder: [],
  open_license: [],
  open_privacy: [],
  open_support: [],
  set_buffer_state: [['dirty', 'bool']],
  system_accent: [],
  steady_caret: [],
  formatting_symbols: [],
  page_painted: [],
  update_state: [],
  update_check: [],
  update_restart: [],
  update_release_notes: [['version', O]],
  telemetry_configured: [],
  telemetry_record: [['event', 'record']],
  telemetry_page_error: [['name', T], ['frames', 'list']],
  diagnostics_copy: [['formatsInUse', 'list']],
  diagnostics_review: [['formatsInUse', 'list']],
  feedback_load: [],
  feedback_save: [['draft', 'record']],
  feedback_discard: [],
  feedback_send: [['draft', 'record'], ['details', O]],
  feedback_copy: [['message', T]],
  quit_heard: [['id', 'number']],
  quit_settled: [['id', 'number'], ['go', 'bool']],
  quit_now: [],
  tutorials_read: [],
  tutorials_write: [['content', T], ['expected', T], ['preserve', 'bool']],
  tutorials_root: [],
  tutorials_sessions: [],
  tutorials_session: [['id', T], ['create', 'bool']],
  tutorials_trash: [['id', T]],
  tutorials_reserve_copy: [['name', T]],
  tutorials_copy_file: [['id', O], ['legacy', O], ['relative', T], ['destination', T]],
};

const EXPECTED: Record<Kind, string> = {
  text: 'a string',
  'text?': 'a string',
  bool: 'a boolean',
  number: 'u64',
  list: 'a sequence',
  record: 'a map',
};

/** How the JSON reader names a value it did not expect. */
function found(v: unknown): string {
  if (v === null) return 'null';
  if (typeof v === 'string') return `string ${JSON.stringify(v)}`;
  if (typeof v === 'boolean') return `boolean \`${v}\``;
  if (typeof v === 'number') return Number.isInteger(v) ? `integer \`${v}\`` : `floating point \`${v}\``;
  if (Array.isArray(v)) return 'sequence';
  return 'map';
}

function fits(kind: Kind, v: unknown): boolean {
  switch (kind) {
    case 'text':
      return typeof v === 'string';
    case 'text?':
      return v === null || typeof v === 'string';
    case 'bool':
      return typeof v === 'boolean';
    case 'number':
      return typeof v === 'number' && Number.isInteger(v) && v >= 0;
    case 'list':
      return Array.isArray(v);
    case 'record':
      return v !== null && typeof v === 'object' && !Array.isArray(v);
  }
}

export class CommandError extends Error {}

/** The call's arguments by key, or the dispatcher's refusal for the first one that cannot be read. */
export function readArgs(command: string, args: unknown): Record<string, unknown> {
  const params = Object.prototype.hasOwnProperty.call(COMMANDS, command) ? COMMANDS[command] : undefined;
  if (!params) throw new CommandError(`Command ${command} not found`);
  const given = args !== null && typeof args === 'object' ? (args as Record<string, unknown>) : {};
  const out: Record<string, unknown> = Object.create(null);
  for (const [key, kind] of params) {
    const present = Object.prototype.hasOwnProperty.call(given, key);
    const v = present ? given[key] : undefined;
    if (kind === 'text?' && (v === undefined || v === null)) {
      out[key] = null;
      continue;
    }
    if (!present || v === undefined) {
      throw new CommandError(`invalid args \`${key}\` for command \`${command}\`: command ${command} missing required key ${key}`);
    }
    if (!fits(kind, v)) {
      throw new CommandError(`invalid args \`${key}\` for command \`${command}\`: invalid type: ${found(v)}, expected ${EXPECTED[kind]}`);
    }
    out[key] = v;
  }
  return out;
}
