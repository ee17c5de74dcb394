// The play file's binder items: what a material is and where its file lies. The materials'
// rules and the play file both read them, so they sit on the floor below both.

export type BinderItemType = 'script' | 'folder' | 'character' | 'document' | 'outline' | 'reference';
export const BINDER_ITEM_TYPES: readonly BinderItemType[] = ['script', 'folder', 'character', 'document', 'outline', 'reference'];

export interface BinderItem {
  id: string;
  type: BinderItemType;
  path: string;
  children?: BinderItem[];
  [unknown: string]: unknown;
}
