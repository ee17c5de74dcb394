// The monoline icon family: a 16-unit box, a 1.3 stroke in the current colour, round caps and
// joins, no fill. Icons are never the only carrier of meaning: hidden from assistive technology.
import type { ReactNode } from 'react';
import { IconFrame, type IconProps } from './frame';

export type { IconProps };

function icon(name: string, body: ReactNode, defaultSize = 16) {
  function Icon({ size = defaultSize, className }: IconProps) {
    return (
      <IconFrame name={name} size={size} {...(className !== undefined ? { className } : {})}>
        {body}
      </IconFrame>
    );
  }
  Icon.displayName = name;
  return Icon;
}

export const SidebarLeftIcon = icon('SidebarLeftIcon', <><rect x="2" y="3" width="12" height="10" rx="1.5" /><path d="M6 3v10M3.6 5.5h1M3.6 7.5h1" /></>);
export const SidebarRightIcon = icon('SidebarRightIcon', <><rect x="2" y="3" width="12" height="10" rx="1.5" /><path d="M10 3v10M11.4 5.5h1M11.4 7.5h1" /></>);
export const SplitIcon = icon('SplitIcon', <><rect x="2" y="3" width="12" height="10" rx="1.5" /><path d="M8 3v10" /></>);
export const SplitDownIcon = icon('SplitDownIcon', <><rect x="2" y="3" width="12" height="10" rx="1.5" /><path d="M2 8h12" /></>);
export const PopOutIcon = icon('PopOutIcon', <><path d="M9 2.5h4.5V7M13.5 2.5 8 8" /><path d="M11.5 9.5v3a1 1 0 0 1-1 1h-7a1 1 0 0 1-1-1v-7a1 1 0 0 1 1-1h3" /></>);
export const PlusIcon = icon('PlusIcon', <path d="M8 3v10M3 8h10" />);
export const SearchIcon = icon('SearchIcon', <><circle cx="7" cy="7" r="4.2" /><path d="m10.2 10.2 3.3 3.3" /></>);
export const CheckIcon = icon('CheckIcon', <path d="m3 8.5 3.2 3.2L13 4.8" />, 11);
export const CloseIcon = icon('CloseIcon', <path d="m4 4 8 8M12 4l-8 8" />);
export const EllipsisIcon = icon('EllipsisIcon', <><circle cx="3.5" cy="8" r=".6" /><circle cx="8" cy="8" r=".6" /><circle cx="12.5" cy="8" r=".6" /></>);
export const TrashIcon = icon('TrashIcon', <><path d="M2.8 4.5h10.4M6.3 4.5V3h3.4v1.5" /><path d="m4 4.5.7 8.3a1 1 0 0 0 1 .9h4.6a1 1 0 0 0 1-.9l.7-8.3M6.8 7v4.2M9.2 7v4.2" /></>);
export const RevertIcon = icon('RevertIcon', <><path d="M5.5 3 2.8 5.7l2.7 2.7" /><path d="M3 5.7h6.3a3.7 3.7 0 0 1 0 7.4H6" /></>);
export const CopyIcon = icon('CopyIcon', <><rect x="5.5" y="5.5" width="8" height="8" rx="1.3" /><path d="M10.5 3.5v-.2a1 1 0 0 0-1-1H3.3a1 1 0 0 0-1 1v6.2a1 1 0 0 0 1 1h.2" /></>);
export const ChevronDownIcon = icon('ChevronDownIcon', <path d="m3.5 6 4.5 4.5L12.5 6" />, 9);
export const ChevronRightIcon = icon('ChevronRightIcon', <path d="m6 3.5 4.5 4.5L6 12.5" />, 9);
export const ChevronLeftIcon = icon('ChevronLeftIcon', <path d="M10 3.5 5.5 8l4.5 4.5" />, 9);
export const UpDownIcon = icon('UpDownIcon', <path d="m4.5 6 3.5-3.5L11.5 6M4.5 10l3.5 3.5 3.5-3.5" />, 9);
export const ArrowUpIcon = icon('ArrowUpIcon', <path d="M8 13.5v-11M3.5 7 8 2.5 12.5 7" />);
export const ArrowDownIcon = icon('ArrowDownIcon', <path d="M8 2.5v11M3.5 9 8 13.5 12.5 9" />);
export const DocIcon = icon('DocIcon', <><path d="M4 2h5.3L12.5 5.2V13a1 1 0 0 1-1 1H4a1 1 0 0 1-1-1V3a1 1 0 0 1 1-1Z" /><path d="M9 2v3.5h3.5M5.5 8.5h5M5.5 11h3.5" /></>);
export const CastIcon = icon('CastIcon', <><circle cx="6" cy="5.5" r="2.3" /><path d="M2 13.5a4 4 0 0 1 8 0M10.5 3.6a2.3 2.3 0 0 1 0 3.8M12 9.8a4 4 0 0 1 2 3.7" /></>);
export const BoardIcon = icon('BoardIcon', <><rect x="2" y="2.5" width="5" height="4.5" rx="1" /><rect x="9" y="2.5" width="5" height="4.5" rx="1" /><rect x="2" y="9" width="5" height="4.5" rx="1" /><rect x="9" y="9" width="5" height="4.5" rx="1" /></>);
export const OutlineIcon = icon('OutlineIcon', <path d="M2.5 4h.1M5.5 4h8M4.5 8h.1M7.5 8h6M4.5 12h.1M7.5 12h6" />);
export const CommentIcon = icon('CommentIcon', <path d="M3.5 3h9a1.5 1.5 0 0 1 1.5 1.5v5.5a1.5 1.5 0 0 1-1.5 1.5H7.5L4.5 14v-2.5h-1A1.5 1.5 0 0 1 2 10V4.5A1.5 1.5 0 0 1 3.5 3Z" />);
export const CommentAddIcon = icon('CommentAddIcon', <><path d="M3.5 3h9a1.5 1.5 0 0 1 1.5 1.5v5.5a1.5 1.5 0 0 1-1.5 1.5H7.5L4.5 14v-2.5h-1A1.5 1.5 0 0 1 2 10V4.5A1.5 1.5 0 0 1 3.5 3Z" /><path d="M8 5v4.5M5.8 7.2h4.4" /></>);
export const ReplyIcon = icon('ReplyIcon', <><path d="M6.5 4 3 7.5 6.5 11" /><path d="M3 7.5h6a4 4 0 0 1 4 4V13" /></>);
export const ShowInScriptIcon = icon('ShowInScriptIcon', <><path d="M4 2h5.3L12.5 5.2V13a1 1 0 0 1-1 1H4a1 1 0 0 1-1-1V3a1 1 0 0 1 1-1Z" /><path d="M5.5 9.5h4M8 7.5l2 2-2 2" /></>);
export const PencilIcon = icon('PencilIcon', <><path d="m10.5 2.8 2.7 2.7-7.7 7.7-3.3.6.6-3.3Z" /><path d="m9.2 4.1 2.7 2.7" /></>);
export const LineBreakIcon = icon('LineBreakIcon', <><path d="M13 3v5a2 2 0 0 1-2 2H3.5" /><path d="M6 7.5 3.5 10 6 12.5" /></>);
export const PageBreakIcon = icon('PageBreakIcon', <><path d="M4 6V2.5h8V6M4 10v3.5h8V10" /><path d="M2 8h1.5M5.5 8h1.5M9 8h1.5M12.5 8H14" /></>);
export const LockIcon = icon('LockIcon', <><rect x="3.5" y="7" width="9" height="6.5" rx="1.3" /><path d="M5.5 7V5a2.5 2.5 0 0 1 5 0v2" /></>);
export const WarnIcon = icon('WarnIcon', <><path d="M7.1 2.6a1 1 0 0 1 1.8 0l5.3 9.6a1 1 0 0 1-.9 1.5H2.7a1 1 0 0 1-.9-1.5Z" /><path d="M8 6.2v3.2M8 11.6h.01" /></>);
export const InfoIcon = icon('InfoIcon', <><circle cx="8" cy="8" r="5.8" /><path d="M8 7.3v3.9M8 4.9h.01" /></>);
