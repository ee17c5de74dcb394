// The inspector rail's tabs, which the shell remembers between sittings.
export type InspectorTab = 'scene' | 'comments';
