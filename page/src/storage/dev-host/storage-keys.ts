// Every key the development host keeps in the browser's storage.
export const DEV_PREFIX = 'vorlandine:dev:';
export const LAST_VAULT_KEY = 'vorlandine:dev:lastVault';
export const SETTINGS_KEY = 'vorlandine:dev:settings';
export const FORMATS_KEY = 'vorlandine:dev:formats';
export const FEEDBACK_DRAFT_KEY = 'vorlandine:dev:feedback-draft';
export const TUTORIAL_FILES_KEY = 'vorlandine:dev:tutorial-files';
export const TUTORIAL_PROGRESS_KEY = 'vorlandine:dev:tutorial-progress';
export const ANALYTICS_KEY_SWITCH = 'vorlandine:dev:analytics-key';
export const FEEDBACK_FAIL_SWITCH = 'vorlandine:dev:feedback-fail';
export const DETAILS_FAIL_SWITCH = 'vorlandine:dev:feedback-details-fail';
/** Session storage: outlives a reload of the same tab, which stands in for a crash and relaunch. */
export const RECOVERY_PREFIX = 'vorlandine:dev:recovery:';
export const KEPT_AT_QUIT_PREFIX = 'vorlandine:dev:kept-at-quit:';
/** The save state the page last sent: still "true" at the next load, the page went with words unsaved. */
export const BUFFER_DIRTY_KEY = 'vorlandine:dev:buffer-dirty';

export const preservedProgressKey = (hash: string): string => `${TUTORIAL_PROGRESS_KEY}:preserved:${hash}`;
