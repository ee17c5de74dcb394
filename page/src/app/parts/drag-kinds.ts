// The kinds of what is dragged between the binder and the panes: a binder row dropped on a pane
// opens there.
export const BINDER_MIME = 'application/x-vorlandine-binder-item';
